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
//   key <caption> <spec> <vk>        a key press (decimal virtual key) to the control
//   text <caption> <spec>            the control's text
//   state <caption> <spec>           visible enabled checked
//   post <caption> <msg> <wp> <lp>   a posted message to the window itself (decimal)
//   menu <index>                     the open pop-up menu: Down index+1 times, then Enter
//   boxtext <caption>                the texts of a message box's static controls
//
// Arguments are separated by tabs. <caption> matches a top-level window's
// caption exactly; "class:NAME" matches its class instead; an "any:" before
// either finds a hidden window too; "caption@class" matches both. A <spec> is a
// control's exact text, "class:NAME#n" (the n-th visible control of that
// class, from 0), or "id:N", and specs joined by " > " look inside the
// control found by the one before.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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
    char buf[4096] = {};
    // WM_GETTEXT reaches controls of another process; GetWindowText does not.
    SendMessageTimeoutA(h, WM_GETTEXT, sizeof(buf) - 1, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 3000,
                        nullptr);
    return buf;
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
    if (cmd == "menu") {
        HWND m = Top("class:#32768");
        if (!m) return "no menu";
        for (int i = 0; i <= std::atoi(arg(1).c_str()); ++i) Key(m, VK_DOWN);
        Key(m, VK_RETURN);
        return "ok";
    }
    HWND top = Top(arg(1));
    if (!top) return "no window " + arg(1);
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
        const LPARAM at = MAKELPARAM(std::atoi(arg(3).c_str()), std::atoi(arg(4).c_str()));
        PostMessageA(c, WM_MOUSEMOVE, 0, at);
        PostMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(c, WM_LBUTTONUP, 0, at);
        return "ok";
    }
    if (cmd == "type") {
        Click(c);
        SendMessageA(c, EM_SETSEL, 0, -1);
        Key(c, VK_DELETE);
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
