/*
 * Restricts an edit's text to what a position mask allows. SetEditMask keeps only the mask's
 * position codes, limits the length to their count and refilters the current text. Filter keeps
 * each character that Allows accepts at the next output position, so a rejected character lets the
 * ones after it move left. A typed character is checked at the caret before the edit sees it, and
 * pasted text is refiltered after the paste.
 */
#include "platform/Mask.h"

#include <cctype>

void TMaskEdit::SetEditMask(const String& mask) {
    FMask = mask;
    // Only the part before the first ';' counts, without a leading '!'; e.g. "!00LL;1;_" leaves
    // "00LL" and a maximum length of 4.
    String m = mask.substr(0, mask.find(';'));
    if (!m.empty() && m[0] == '!') m.erase(0, 1);
    FPositions = m;
    SetMaxLength(static_cast<int>(FPositions.size()));
    SetCaption(Filter(Caption()));
}

bool TMaskEdit::Allows(size_t position, char c) const {
    // With no mask every character passes; past the mask's end none does.
    if (FPositions.empty()) return true;
    if (position >= FPositions.size()) return false;
    // The <cctype> tests need a value in unsigned char range, so bytes above 127 are cast first.
    unsigned char u = static_cast<unsigned char>(c);
    switch (FPositions[position]) {
        case '0':
        case '9': return std::isdigit(u) != 0;
        case 'L':
        case 'l': return std::isalpha(u) != 0;
        case 'A':
        case 'a': return std::isalnum(u) != 0;
        case 'C':
        case 'c': return true;
        default: return false;
    }
}

String TMaskEdit::Filter(const String& text) const {
    String out;
    // Positions count in the output, not the input: with mask "09", the text "x12" drops 'x', then
    // '1' takes position 0 and '2' takes position 1, giving "12".
    for (char c : text)
        if (Allows(out.size(), c)) out += c;
    return out;
}

void TMaskEdit::SetCaption(const String& s) { TEdit::SetCaption(Filter(s)); }

void TMaskEdit::Dispatch(TMessage& msg) {
    // Characters below 32 (backspace, Ctrl shortcuts) pass unchecked; a printable one is tested at
    // the selection start, where it will be inserted.
    if (msg.Msg == WM_CHAR && msg.WParam >= 32) {
        DWORD start = 0, end = 0;
        SendMessageA(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (!Allows(start, static_cast<char>(msg.WParam))) {
            MessageBeep(MB_OK);
            msg.Result = 0;
            return;
        }
    }
    // The paste runs first, and the caption is rewritten only when filtering removed something.
    if (msg.Msg == WM_PASTE) {
        TEdit::Dispatch(msg);
        String filtered = Filter(Caption());
        if (filtered != Caption()) SetCaption(filtered);
        return;
    }
    TEdit::Dispatch(msg);
}
