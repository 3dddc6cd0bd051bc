// In-memory dialog templates for the small dialogs of the simulated devices.
#pragma once

#include <windows.h>

#include <vector>

class DialogTemplate {
public:
    // style: DS_MODALFRAME | WS_POPUP | WS_CAPTION ... for a dialog box, WS_CHILD | DS_CONTROL for a page.
    DialogTemplate(DWORD style, short width, short height, const wchar_t* title);
    // Atom classes: 0x0080 button, 0x0081 edit, 0x0082 static, 0x0085 combo box.
    void Add(WORD atom, DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* text);
    // The finished template (the item count is filled in here).
    LPCDLGTEMPLATEW Get();

private:
    void Word(WORD w) { words_.push_back(w); }
    void Dword(DWORD d) { Word(LOWORD(d)); Word(HIWORD(d)); }
    void Text(const wchar_t* s);
    void Align() { if (words_.size() % 2) Word(0); }

    std::vector<WORD> words_;
    WORD items_ = 0;
};

constexpr WORD kButtonAtom = 0x0080, kEditAtom = 0x0081, kStaticAtom = 0x0082, kComboAtom = 0x0085;
