// endpoints: lists the active render endpoints the system offers, one per line as
// "id<TAB>friendly name", so a sound test can name one as the default output.
#include <windows.h>
#include <initguid.h>
#include <mmdeviceapi.h>
// Needs the property key type from the header above.
#include <functiondiscoverykeys_devpkey.h>
#include <stdio.h>

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    IMMDeviceEnumerator* devices = nullptr;
    IMMDeviceCollection* all = nullptr;
    UINT count = 0;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IMMDeviceEnumerator), (void**)&devices)) ||
        FAILED(devices->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &all)) || FAILED(all->GetCount(&count)))
        return 1;
    for (UINT i = 0; i < count; i++) {
        IMMDevice* device = nullptr;
        IPropertyStore* properties = nullptr;
        LPWSTR id = nullptr;
        PROPVARIANT name;
        PropVariantInit(&name);
        if (SUCCEEDED(all->Item(i, &device)) && SUCCEEDED(device->GetId(&id)) &&
            SUCCEEDED(device->OpenPropertyStore(STGM_READ, &properties)) &&
            SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, &name)) && name.vt == VT_LPWSTR) {
            char line[1024];
            int n = WideCharToMultiByte(CP_UTF8, 0, id, -1, line, 512, nullptr, nullptr);
            if (n > 0) {
                line[n - 1] = '\t';
                WideCharToMultiByte(CP_UTF8, 0, name.pwszVal, -1, line + n, (int)sizeof line - n, nullptr, nullptr);
                printf("%s\n", line);
            }
        }
        PropVariantClear(&name);
        CoTaskMemFree(id);
        if (properties)
            properties->Release();
        if (device)
            device->Release();
    }
    all->Release();
    devices->Release();
    CoUninitialize();
    return 0;
}
