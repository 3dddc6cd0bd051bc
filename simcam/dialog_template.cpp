/*
 * Builds a Win32 dialog template as a run of 16-bit words: the constructor writes the header, each
 * Add appends one control, and Get patches the control count into the header. Get returns the
 * internal buffer, so its pointer holds only until the next Add or the end of the object.
 */
#include "simcam/dialog_template.h"

namespace {
constexpr size_t kItemCountWord = 4;  // style (2 words), extended style (2 words), then cdit
}

DialogTemplate::DialogTemplate(DWORD style, short width, short height, const wchar_t* title) {
    // DS_SETFONT is forced on because the header ends with a point size and a typeface name, which
    // are read only with that style.
    Dword(style | DS_SETFONT);
    Dword(0);
    Word(0);  // item count, filled in by Get
    Word(0); Word(0); Word(static_cast<WORD>(width)); Word(static_cast<WORD>(height));
    Word(0); Word(0);  // no menu, default class
    Text(title ? title : L"");
    Word(8);
    Text(L"MS Shell Dlg");
}

void DialogTemplate::Text(const wchar_t* s) {
    while (*s) Word(static_cast<WORD>(*s++));
    Word(0);
}

void DialogTemplate::Add(WORD atom, DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* text) {
    // Each control must start on a DWORD boundary; texts of any length come before it, so an odd
    // word count gets a zero pad.
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x)); Word(static_cast<WORD>(y)); Word(static_cast<WORD>(cx)); Word(static_cast<WORD>(cy));
    Word(id);
    Word(0xFFFF);
    Word(atom);
    Text(text ? text : L"");
    Word(0);  // no creation data
    ++items_;
}

LPCDLGTEMPLATEW DialogTemplate::Get() {
    words_[kItemCountWord] = items_;
    return reinterpret_cast<LPCDLGTEMPLATEW>(words_.data());
}
