#include "res/BrisolaResources.h"
#include "res/resource.h"

#include "platform/winapi/Resources.h"
#include "res/Bitmaps.h"
#include "res/Dialogs.h"

namespace {
// What the pictures show that a screen reader cannot see: the logo is the
// product's name over a waveform.
const StringResource kStrings[] = {
    {IDB_LOGO, "Brisola"},
    {IDB_LOGO_SMALL, "Brisola"},
};
}   // namespace

void InstallBrisolaResources()
{
    static const ResourceTable table = {kDialogTemplates,
                                        kDialogTemplateCount,
                                        kBitmapResources,
                                        kBitmapResourceCount,
                                        IDR_MAINFRAME,
                                        kStrings,
                                        static_cast<int>(sizeof kStrings / sizeof kStrings[0])};
    RegisterResources(&table);
}
