// Placeholder until this part is written.
#include "extension/PluginHost.h"
PluginHost::PluginHost() : module(0), hostWindow(0) {}
PluginHost::~PluginHost() {}
int PluginHost::Load(HWND) { return 0; }
LRESULT PluginHost::Send(UINT, WPARAM, LPARAM) { return 0; }
void PluginHost::Unload() {}
LRESULT ShowModuleWindow() { return 0; }
