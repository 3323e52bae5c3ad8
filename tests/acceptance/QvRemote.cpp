// The acceptance run's hand on the program: a separate process that finds
// the program's windows by caption and its controls by text, class or order,
// and sends them the messages the mouse and keyboard would. One command per
// line on standard input, one answer line ("ok ...", "no ...") on output.
//
//   windows                          every visible top-level window: handle, class, caption
//   wait <caption> <seconds>         until a visible top-level window of that caption exists
//   gone <caption> <seconds>         until it does not
//   list <caption>                   its controls: path, class, text, visible, enabled, checked
//   click <caption> <spec>           a left click in the middle of the control
//   clickat <caption> <spec> <x> <y> a left click at a point of the control
//   type <caption> <spec> <text>     click into an edit, select all, type text
//   chars <caption> <spec> <text>    characters typed into the control as it stands
//   key <caption> <spec> <vk>        a key press (decimal virtual key) to the control
//   text <caption> <spec>            the control's text
//   state <caption> <spec>           visible enabled checked
//   post <caption> <msg> <wp> <lp>   a posted message to the window itself (decimal)
//   menu <index>                     the open pop-up menu: Down index+1 times, then Enter
//   boxtext <caption>                the texts of a message box's static controls
//   top <caption>                    the window's own state: visible enabled
//   show <caption> <spec> <seconds>  until the control is found (a text or class spec: shown)
//   syskey <caption> <spec> <vk>     the key with Alt held (Alt+Down opens a drop-down list)
//   cursel <caption> <spec>          the chosen item of a combo or list box
//   treeclick <caption> <spec> <path>  clicks the tree's nodes along a path ("U:\Docs"), each
//                                    opened with Right before the next, until the last is chosen;
//                                    "*" is the first node of its level, whatever it reads
//   treesel <caption> <spec>         the text of the tree's chosen node
//   lvitems <caption> <spec>         a list view's items: text|checked
//   lvclick <caption> <spec> <n>     a left click on the n-th item's label
//   front                            the foreground window: class|caption, "-" for none
//   zorder <caption>                 the visible top-level windows of that window's process, the
//                                    one in front first: class|caption
//   boxes                            every message box shown, the one in front first: its caption
//                                    and its texts joined by "|"
//   endsession <caption> <seconds>   as Windows ends its session: WM_QUERYENDSESSION sent to every
//                                    top-level window of that window's process (hidden ones too),
//                                    then WM_ENDSESSION (TRUE when all agreed, else FALSE) to each;
//                                    answers the number of windows, "agreed" or "refused", and the
//                                    windows whose WM_ENDSESSION had not returned within seconds
//
// Arguments are separated by tabs. <caption> matches a top-level window's
// caption exactly; "class:NAME" matches its class instead; an "any:" before
// either finds a hidden window too; "caption@class" matches both. A <spec> is a
// control's exact text, "class:NAME#n" (the n-th visible control of that
// class, from 0), "check#n" (the n-th visible check box, push-like ones left out), or "id:N", and specs joined by " > " look inside the
// control found by the one before.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

std::string TextOf(HWND h) {
    // WM_GETTEXT reaches controls of another process; GetWindowText does not.
    DWORD_PTR length = 0;
    SendMessageTimeoutA(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 3000, &length);
    std::vector<char> buf(static_cast<size_t>(length) + 2, '\0');
    SendMessageTimeoutA(h, WM_GETTEXT, buf.size() - 1, reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 3000,
                        nullptr);
    return buf.data();
}

std::string ClassOf(HWND h) {
    char buf[256] = {};
    GetClassNameA(h, buf, sizeof(buf) - 1);
    return buf;
}

struct TopSearch {
    std::string caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindTop(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<TopSearch*>(p);
    std::string want = s->caption;
    const bool hiddenToo = want.rfind("any:", 0) == 0;   // a hidden window too (the tray's main window)
    if (hiddenToo) want = want.substr(4);
    if (!hiddenToo && !IsWindowVisible(h)) return TRUE;
    const bool byClass = want.rfind("class:", 0) == 0;
    const size_t at = want.find('@');   // "caption@class": both must match
    const bool match = byClass                         ? ClassOf(h) == want.substr(6)
                       : at != std::string::npos ? TextOf(h) == want.substr(0, at) && ClassOf(h) == want.substr(at + 1)
                                                 : TextOf(h) == want;
    if (match) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

HWND Top(const std::string& caption) {
    TopSearch s{caption};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Direct and deeper children in the order Windows lists them.
std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> out;
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

bool Showing(HWND h) { return IsWindowVisible(h) != 0; }

HWND FindOne(HWND parent, const std::string& spec) {
    std::vector<HWND> all = Descendants(parent);
    if (spec.rfind("class:", 0) == 0) {
        std::string name = spec.substr(6);
        int index = 0;
        size_t hash = name.find('#');
        if (hash != std::string::npos) {
            index = std::atoi(name.c_str() + hash + 1);
            name = name.substr(0, hash);
        }
        for (HWND h : all)
            if (Showing(h) && ClassOf(h) == name && index-- == 0) return h;
        return nullptr;
    }
    if (spec.rfind("check#", 0) == 0) {   // the n-th visible check box, captioned or not
        int index = std::atoi(spec.c_str() + 6);
        for (HWND h : all) {
            const LONG style = GetWindowLongA(h, GWL_STYLE);
            const LONG type = style & BS_TYPEMASK;
            // A push-like check box (the main window's top buttons) is a button to the user.
            if (Showing(h) && ClassOf(h) == "Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) &&
                !(style & BS_PUSHLIKE) && index-- == 0)
                return h;
        }
        return nullptr;
    }
    if (spec.rfind("id:", 0) == 0) {
        const int id = std::atoi(spec.c_str() + 3);
        for (HWND h : all)
            if (GetDlgCtrlID(h) == id) return h;
        return nullptr;
    }
    for (HWND h : all)
        if (Showing(h) && TextOf(h) == spec) return h;
    return nullptr;
}

HWND Find(HWND top, const std::string& path) {
    HWND at = top;
    size_t start = 0;
    while (at) {
        size_t sep = path.find(" > ", start);
        at = FindOne(at, path.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 3;
    }
    return at;
}

void Click(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    PostMessageA(h, WM_MOUSEMOVE, 0, at);
    PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(h, WM_LBUTTONUP, 0, at);
}

// Memory in the program's process for the messages whose arguments are pointers, which
// are not carried from one process to another.
class TheirMemory {
public:
    explicit TheirMemory(HWND h) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        FProcess = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (FProcess) FBase = static_cast<char*>(VirtualAllocEx(FProcess, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    }
    ~TheirMemory() {
        if (FBase) VirtualFreeEx(FProcess, FBase, 0, MEM_RELEASE);
        if (FProcess) CloseHandle(FProcess);
    }
    TheirMemory(const TheirMemory&) = delete;
    TheirMemory& operator=(const TheirMemory&) = delete;
    bool Ok() const { return FBase != nullptr; }
    char* At(size_t offset) const { return FBase + offset; }
    void Put(size_t offset, const void* data, size_t size) const {
        WriteProcessMemory(FProcess, FBase + offset, data, size, nullptr);
    }
    void Get(size_t offset, void* data, size_t size) const {
        ReadProcessMemory(FProcess, FBase + offset, data, size, nullptr);
    }

private:
    HANDLE FProcess = nullptr;
    char* FBase = nullptr;
};

LRESULT Ask(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(h, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
}

constexpr size_t kTextAt = 1024;

std::string TreeItemText(HWND tree, const TheirMemory& mem, HTREEITEM item) {
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = mem.At(kTextAt);
    it.cchTextMax = 512;
    mem.Put(0, &it, sizeof(it));
    Ask(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(mem.At(0)));
    char text[513] = {};
    mem.Get(kTextAt, text, 512);
    return text;
}

bool TreeItemRect(HWND tree, const TheirMemory& mem, HTREEITEM item, RECT& r) {
    mem.Put(0, &item, sizeof(item));
    if (!Ask(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(mem.At(0)))) return false;
    mem.Get(0, &r, sizeof(r));
    return true;
}

bool PollFor(const std::function<bool()>& done, DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    for (;;) {
        if (done()) return true;
        if (static_cast<LONG>(end - GetTickCount()) <= 0) return false;
        Sleep(50);
    }
}

void ClickAt(HWND h, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageA(h, WM_MOUSEMOVE, 0, at);
    PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(h, WM_LBUTTONUP, 0, at);
}

void Key(HWND h, WORD vk);

// A user's way down a tree: a click on each node of the path, Right to open it, until the
// last is the chosen one.
std::string TreeClick(HWND tree, const std::string& path) {
    TheirMemory mem(tree);
    if (!mem.Ok()) return "no access to the program's memory";
    HTREEITEM item = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    size_t start = 0;
    for (;;) {
        const size_t sep = path.find('\\', start);
        const std::string name = path.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        while (item && name != "*" && TreeItemText(tree, mem, item) != name)
            item = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
        if (!item) return "no node " + name;
        RECT r{};
        if (!TreeItemRect(tree, mem, item, r)) return "node not in view: " + name;
        ClickAt(tree, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (!PollFor([&] { return reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) == item; },
                     10000))
            return "node not chosen: " + name;
        if (sep == std::string::npos) return "ok";
        if (!(Ask(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED)) {
            Key(tree, VK_RIGHT);
            if (!PollFor([&] { return (Ask(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
                                       TVIS_EXPANDED) != 0; },
                         10000))
                return "node does not open: " + name;
        }
        item = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        start = sep + 1;
    }
}

std::string ListViewItems(HWND list) {
    TheirMemory mem(list);
    if (!mem.Ok()) return "no access to the program's memory";
    std::string out = "ok";
    const int count = static_cast<int>(Ask(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMA it{};
        it.iSubItem = 0;
        it.pszText = mem.At(kTextAt);
        it.cchTextMax = 512;
        mem.Put(0, &it, sizeof(it));
        Ask(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(mem.At(0)));
        char text[513] = {};
        mem.Get(kTextAt, text, 512);
        const LRESULT state = Ask(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK);
        out += std::string("\t") + text + "|" + (((state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? "checked" : "unchecked");
    }
    return out;
}

std::string ListViewClick(HWND list, int index) {
    TheirMemory mem(list);
    if (!mem.Ok()) return "no access to the program's memory";
    RECT r{};
    r.left = LVIR_LABEL;
    mem.Put(0, &r, sizeof(r));
    if (!Ask(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(mem.At(0))))
        return "no item " + std::to_string(index);
    mem.Get(0, &r, sizeof(r));
    ClickAt(list, r.left + 4, (r.top + r.bottom) / 2);
    return "ok";
}

void Key(HWND h, WORD vk) {
    const UINT scan = MapVirtualKeyA(vk, 0);
    PostMessageA(h, WM_KEYDOWN, vk, 1 | (scan << 16));
    PostMessageA(h, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
}

bool WaitFor(const std::string& caption, double seconds, bool present) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    do {
        if ((Top(caption) != nullptr) == present) return true;
        Sleep(100);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
    return false;
}

std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return s;
}

DWORD ProcessOf(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid;
}

// Every top-level window of a process, hidden ones too, the one in front first.
std::vector<HWND> WindowsOf(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } s{pid, {}};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (ProcessOf(h) == s->pid) s->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::string StaticTexts(HWND box) {
    std::string out;
    for (HWND h : Descendants(box)) {
        if (ClassOf(h) != "Static") continue;
        // Read once: a box being closed may answer with its text, then with nothing.
        const std::string text = TextOf(h);
        if (!text.empty()) out += "|" + OneLine(text);
    }
    return out;
}

// The way Windows ends its session for a process: every window is asked, then told the outcome.
std::string EndSession(DWORD pid, double seconds) {
    const std::vector<HWND> windows = WindowsOf(pid);
    const UINT ms = static_cast<UINT>(seconds * 1000);
    bool agreed = true;
    for (HWND h : windows) {
        DWORD_PTR answer = 1;
        if (SendMessageTimeoutA(h, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, ms, &answer) && answer == 0) agreed = false;
    }
    std::string late;
    for (HWND h : windows) {
        if (!IsWindow(h)) continue;
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutA(h, WM_ENDSESSION, agreed ? TRUE : FALSE, 0, SMTO_NORMAL, ms, &ignored) &&
            IsWindow(h))
            late += "\t" + ClassOf(h) + "|" + OneLine(TextOf(h));
    }
    return "ok\t" + std::to_string(windows.size()) + "\t" + (agreed ? "agreed" : "refused") + late;
}

std::string Run(const std::vector<std::string>& a) {
    const std::string& cmd = a[0];
    auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
    if (cmd == "windows") {
        std::string out = "ok";
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                if (IsWindowVisible(h))
                    *reinterpret_cast<std::string*>(p) +=
                        "\t" + ClassOf(h) + "|" + OneLine(TextOf(h));
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&out));
        return out;
    }
    if (cmd == "wait") return WaitFor(arg(1), std::atof(arg(2).c_str()), true) ? "ok" : "no window " + arg(1);
    if (cmd == "gone") return WaitFor(arg(1), std::atof(arg(2).c_str()), false) ? "ok" : "no, still " + arg(1);
    if (cmd == "front") {
        HWND f = GetForegroundWindow();
        return f ? "ok\t" + ClassOf(f) + "|" + OneLine(TextOf(f)) : std::string("ok\t-");
    }
    if (cmd == "boxes") {
        std::string out = "ok";
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                if (IsWindowVisible(h) && ClassOf(h) == "#32770")
                    *reinterpret_cast<std::string*>(p) += "\t" + OneLine(TextOf(h)) + StaticTexts(h);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&out));
        return out;
    }
    if (cmd == "menu") {
        HWND m = Top("class:#32768");
        if (!m) return "no menu";
        for (int i = 0; i <= std::atoi(arg(1).c_str()); ++i) Key(m, VK_DOWN);
        Key(m, VK_RETURN);
        return "ok";
    }
    HWND top = Top(arg(1));
    if (!top) return "no window " + arg(1);
    if (cmd == "zorder") {
        std::string out = "ok";
        for (HWND h : WindowsOf(ProcessOf(top)))
            if (IsWindowVisible(h)) out += "\t" + ClassOf(h) + "|" + OneLine(TextOf(h));
        return out;
    }
    if (cmd == "endsession") return EndSession(ProcessOf(top), std::atof(arg(2).c_str()));
    if (cmd == "top")   // the window itself: disabled while a modal window of the program is up
        return std::string("ok\t") + (IsWindowVisible(top) ? "visible" : "hidden") + " " +
               (IsWindowEnabled(top) ? "enabled" : "disabled");
    if (cmd == "show") {
        const DWORD end = GetTickCount() + static_cast<DWORD>(std::atof(arg(3).c_str()) * 1000);
        do {
            if (Find(top, arg(2))) return "ok";
            Sleep(100);
        } while (static_cast<LONG>(end - GetTickCount()) > 0);
        return "no control " + arg(2) + " in " + arg(1);
    }
    if (cmd == "list") {
        std::string out = "ok";
        for (HWND h : Descendants(top))
            out += "\t" + ClassOf(h) + "|" + OneLine(TextOf(h)) + "|" + (Showing(h) ? "v" : "-") +
                   (IsWindowEnabled(h) ? "e" : "-") +
                   (SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? "c" : "-");
        return out;
    }
    if (cmd == "post") {
        PostMessageA(top, static_cast<UINT>(std::strtoul(arg(2).c_str(), nullptr, 0)),
                     static_cast<WPARAM>(std::strtoull(arg(3).c_str(), nullptr, 0)),
                     static_cast<LPARAM>(std::strtoll(arg(4).c_str(), nullptr, 0)));
        return "ok";
    }
    if (cmd == "boxtext") {
        std::string out = "ok";
        for (HWND h : Descendants(top))
            if (ClassOf(h) == "Static" && !TextOf(h).empty()) out += "\t" + OneLine(TextOf(h));
        return out;
    }
    HWND c = Find(top, arg(2));
    if (!c) return "no control " + arg(2) + " in " + arg(1);
    if (cmd == "click") {
        if (!IsWindowEnabled(c)) return "no, disabled: " + arg(2);
        Click(c);
        return "ok";
    }
    if (cmd == "clickat") {
        ClickAt(c, std::atoi(arg(3).c_str()), std::atoi(arg(4).c_str()));
        return "ok";
    }
    if (cmd == "syskey") {   // as with Alt held: the context bit of the key message is set
        const WORD vk = static_cast<WORD>(std::atoi(arg(3).c_str()));
        const UINT scan = MapVirtualKeyA(vk, 0);
        PostMessageA(c, WM_SYSKEYDOWN, vk, 1 | (scan << 16) | 0x20000000u);
        PostMessageA(c, WM_SYSKEYUP, vk, 1 | (scan << 16) | 0xE0000000u);
        return "ok";
    }
    if (cmd == "cursel") {
        const bool combo = ClassOf(c) == "ComboBox";
        return "ok\t" + std::to_string(static_cast<int>(Ask(c, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0)));
    }
    if (cmd == "treeclick") return TreeClick(c, arg(3));
    if (cmd == "treesel") {
        TheirMemory mem(c);
        HTREEITEM item = reinterpret_cast<HTREEITEM>(Ask(c, TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (!mem.Ok() || !item) return "no chosen node";
        return "ok\t" + TreeItemText(c, mem, item);
    }
    if (cmd == "lvitems") return ListViewItems(c);
    if (cmd == "lvclick") return ListViewClick(c, std::atoi(arg(3).c_str()));
    if (cmd == "type") {
        Click(c);
        // Posted behind the click, so the click's caret cannot undo the selection.
        PostMessageA(c, EM_SETSEL, 0, -1);
        Key(c, VK_DELETE);
        for (unsigned char ch : arg(3)) PostMessageA(c, WM_CHAR, ch, 1);
        return "ok";
    }
    if (cmd == "chars") {   // typed into the control as it is, without a click first
        for (unsigned char ch : arg(3)) PostMessageA(c, WM_CHAR, ch, 1);
        return "ok";
    }
    if (cmd == "key") {
        Key(c, static_cast<WORD>(std::atoi(arg(3).c_str())));
        return "ok";
    }
    if (cmd == "text") return "ok\t" + OneLine(TextOf(c));
    if (cmd == "state")
        return std::string("ok\t") + (Showing(c) ? "visible" : "hidden") + " " +
               (IsWindowEnabled(c) ? "enabled" : "disabled") + " " +
               (SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked" : "unchecked");
    return "no such command " + cmd;
}

}  // namespace

int main() {
    std::string line;
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line == "quit") break;
        std::printf("%s\n", Run(SplitTabs(line)).c_str());
        std::fflush(stdout);
    }
    return 0;
}
