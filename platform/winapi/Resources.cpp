/*
 * Holds a pointer to one registered resource table and answers lookups by linear search through
 * its arrays. Each lookup returns the first entry with the id. Before a table is registered, every
 * lookup gives nullptr, or 0 for the icon.
 */
#include "platform/winapi/Resources.h"

namespace {
const ResourceTable* g_table = nullptr;
}

void RegisterResources(const ResourceTable* table) { g_table = table; }

const DialogTemplate* FindDialogTemplate(int id)
{
    if (!g_table)
        return nullptr;
    for (int i = 0; i < g_table->dialogCount; ++i)
        if (g_table->dialogs[i].id == id)
            return &g_table->dialogs[i];
    return nullptr;
}

const BitmapResource* FindBitmapResource(int id)
{
    if (!g_table)
        return nullptr;
    for (int i = 0; i < g_table->bitmapCount; ++i)
        if (g_table->bitmaps[i].id == id)
            return &g_table->bitmaps[i];
    return nullptr;
}

int MainIconId() { return g_table ? g_table->mainIconId : 0; }

const char* FindStringResource(int id)
{
    if (!g_table)
        return nullptr;
    for (int i = 0; i < g_table->stringCount; ++i)
        if (g_table->strings[i].id == id)
            return g_table->strings[i].text;
    return nullptr;
}
