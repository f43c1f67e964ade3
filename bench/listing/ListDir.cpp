// Lists one folder the way the program does and exits: the drive map puts
// c: at the folder's parent, then the first listing of "c:\NAME\*.wav"
// (LB_DIR for drives and folders, LB_DIR for WAV files) into a sorted list
// box. With --view the list box has its FLTK view in a shown window, the
// listing starts once the window is mapped, as a user's double-click does,
// and the process ends when the list is drawn on the X server.
//   list_dir FOLDER [--view]
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "browser/SearchSpec.h"
#include "platform/DisplayFactory.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/Window.h"

#include "XWait.h"

namespace {

constexpr DWORD kListStyle = 0x50A10103;   // the main dialog's list: sorted, notify, scroll bar, border
constexpr int kListId = 3004;

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: list_dir FOLDER [--view]\n");
        return 2;
    }
    const bool view = argc > 2 && std::strcmp(argv[2], "--view") == 0;
    char real[PATH_MAX];
    if (!realpath(argv[1], real))
        return 1;
    std::string folder = real;
    size_t cut = folder.rfind('/');
    DriveMap::Install({{'c', folder.substr(0, cut)}});
    const CString spec = CString("c:\\") + folder.substr(cut + 1).c_str() + "\\*.wav";

    HWND dialog = nullptr;
    if (view) {
        InstallDisplay(CreateDisplay(false));
        if (!TheDisplay().Open(LoopHost())) {
            std::fprintf(stderr, "list_dir: %s\n", TheDisplay().LastError().c_str());
            return 1;
        }
        dialog = CreateWindowModel("dialog", "list_dir", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, nullptr,
                                   RECT{0, 0, 640, 480});
    } else {
        dialog = CreateWindowModel("dialog", "list_dir", 0, 0, nullptr, RECT{});
    }
    HWND list = CreateWindowModel("listbox", "", kListStyle, kListId, dialog, RECT{224, 56, 408, 328});
    if (view) {
        TheDisplay().CreateViews(dialog);
        WaitUntilFirstWindowMapped();
    }

    ListSearchSpec(list, spec);

    if (view) {
        FlushToServer();
    }
    std::printf("%zu\n", list->list->items.size());
    return 0;
}
