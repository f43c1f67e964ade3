#include "app/BrowserApp.h"
#include "app/DataDirectory.h"

int main(int argc, char** argv)
{
    // Started from a menu or another folder, Info.tnv is still found.
    DataDirectory::Enter();
    return BrisolaMain(argc, argv);
}
