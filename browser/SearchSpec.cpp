/*
 * Builds every path the sample browser needs from one search spec string and fills a Win32 list
 * box from it. DirectoryPart, ListingPattern and SamplePath cut fixed lengths off the spec's tail,
 * so they hold only while the spec ends in "*.wav". NextSearchSpec turns an activated entry, as
 * ClassifyEntry sorts it, into the next spec. ListSearchSpec and RelistSearchSpec list that spec
 * in two LB_DIR passes.
 */
#include "browser/SearchSpec.h"

#include <cstring>

#include "platform/framework/MessageBox.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Window.h"

namespace {
constexpr int kPatternChars = 5;                                                  // "*.wav"
constexpr int kExtensionChars = 3;                                                // "wav"
constexpr UINT kListDirsAndDrives = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;   // 0xC010
constexpr UINT kListFiles = DDL_ARCHIVE;                                          // 0x0020
}   // namespace

// Drops the five-character "*.wav", so "c:\sub\*.wav" (12 characters) keeps its first 7,
// "c:\sub\".
CString DirectoryPart(const CString& spec) { return spec.Left(spec.GetLength() - kPatternChars); }

// Keeps the "*." of the pattern and adds "*", so the directory pass lists every entry and not only
// .wav ones.
CString ListingPattern(const CString& spec) { return spec.Left(spec.GetLength() - kExtensionChars) + "*"; }

CString SamplePath(const CString& spec, const CString& fileName) { return DirectoryPart(spec) + fileName; }

CString CreateDirectoryPrefix(const CString& specText)
{
    int last = specText.ReverseFind('\\');
    return last < 0 ? CString() : specText.Left(last + 1);
}

EntryKind ClassifyEntry(const CString& decoded)
{
    // An empty name has no last character to test; as a file, it leaves the spec unchanged.
    if (decoded.IsEmpty())
        return EntryKind::kFile;
    char last = decoded[decoded.GetLength() - 1];
    if (last == ':')
        return EntryKind::kDrive;
    if (last == '\\')
        return decoded == "..\\" ? EntryKind::kParent : EntryKind::kSubdirectory;
    return EntryKind::kFile;
}

CString NextSearchSpec(const CString& spec, const CString& decoded)
{
    switch (ClassifyEntry(decoded)) {
    case EntryKind::kDrive: return decoded + "\\*.wav";
    // Subdirectory names end in "\", so "c:\a\*.wav" with "b\" becomes "c:\a\b\*.wav".
    case EntryKind::kSubdirectory: return spec.Left(spec.GetLength() - kPatternChars) + decoded + "*.wav";
    case EntryKind::kParent: {
        // Also cuts the "\" before "*.wav": "c:\a\b\*.wav" becomes "c:\a\b", whose last "\" at
        // index 3 gives "c:\a\*.wav".
        CString up = spec.Left(spec.GetLength() - kPatternChars - 1);
        int last = up.ReverseFind('\\');
        // At a drive root there is nothing above; stay rather than lose the
        // drive part of the spec.
        if (last < 0)
            return spec;
        return up.Left(last + 1) + "*.wav";
    }
    case EntryKind::kFile: break;
    }
    return spec;
}

CString FolderSearchSpec(const CString& folder)
{
    if (folder.GetLength() > 0 && folder[folder.GetLength() - 1] == '\\')
        return folder + "*.wav";
    return folder + "\\*.wav";
}

BOOL IsWavFileName(const CString& name)
{
    // Four characters or fewer leave no stem before ".wav", so a bare ".wav" is rejected.
    if (name.GetLength() <= 4)
        return FALSE;
    static const char kWav[] = ".wav";
    const CString tail = name.Right(4);
    for (int i = 0; i < 4; ++i) {
        char c = tail[i];
        // Only ASCII letters are lowered, so "SONG.WAV" matches and other bytes compare as they
        // are.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kWav[i])
            return FALSE;
    }
    return TRUE;
}

void ListSearchSpec(HWND list, const CString& spec)
{
    CString pattern = ListingPattern(spec);
    // Both passes always run; error keeps the first failure's code, so a failing file pass cannot
    // replace it.
    DWORD error = 0;
    if (SendMessageA(list, LB_DIR, kListDirsAndDrives, reinterpret_cast<LPARAM>(static_cast<const char*>(pattern))) ==
        LB_ERR)
        error = GetLastError();
    if (SendMessageA(list, LB_DIR, kListFiles, reinterpret_cast<LPARAM>(static_cast<const char*>(spec))) == LB_ERR &&
        error == 0)
        error = GetLastError();
    // Both passes meet the same unreadable folder: say why it is empty once.
    if (error != 0)
        AfxMessageBox(DirectoryPart(spec) + ": " + std::strerror(static_cast<int>(error)), MB_OK);
}

void RelistSearchSpec(HWND list, const CString& spec)
{
    // LB_DIR adds to what the list holds, so without this reset the new listing would follow the
    // old one.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    ListSearchSpec(list, spec);
}
