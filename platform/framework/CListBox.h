// The list box control, attached to a "listbox" window model.
#pragma once

#include "platform/framework/CWnd.h"

class CListBox : public CWnd {
public:
    int GetCount() const { return static_cast<int>(SendMessageA(m_hWnd, LB_GETCOUNT, 0, 0)); }
    int GetCurSel() const { return static_cast<int>(SendMessageA(m_hWnd, LB_GETCURSEL, 0, 0)); }
    int SetCurSel(int index)
    {
        return static_cast<int>(SendMessageA(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0));
    }
    // The length is asked first: a bad index returns LB_ERR and leaves text untouched; otherwise
    // length + 1 bytes leave room for the NUL, and ReleaseBuffer takes the reported length rather
    // than scanning; the result is what LB_GETTEXT reports.
    int GetText(int index, CString& text) const
    {
        const int length = static_cast<int>(SendMessageA(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
        if (length == LB_ERR)
            return LB_ERR;
        const int copied = static_cast<int>(SendMessageA(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(index),
                                                         reinterpret_cast<LPARAM>(text.GetBuffer(length + 1))));
        text.ReleaseBuffer(length);
        return copied;
    }
    void ResetContent() { SendMessageA(m_hWnd, LB_RESETCONTENT, 0, 0); }
    // The attribute mask and wildcard pass straight to LB_DIR; the result is whatever that message
    // returns.
    int Dir(UINT attr, LPCSTR wildCard)
    {
        return static_cast<int>(SendMessageA(m_hWnd, LB_DIR, attr, reinterpret_cast<LPARAM>(wildCard)));
    }
};
