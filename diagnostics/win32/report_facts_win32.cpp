// The report's facts on Windows: the registry (always the 64-bit view),
// RtlGetVersion and the DPI functions looked up at run time, the processor
// and memory queries, DXGI adapters and outputs with a Direct3D 11 feature
// level probe, the monitors, the temporary folder's drive and the power
// status. dxgi.dll and d3d11.dll are looked up at run time too, so a system
// without them still gets its report.
#include <windows.h>

#include <d3d11.h>
#include <dxgi.h>

#include <cwchar>
#include <vector>

#include "diagnostics/report_facts.h"

namespace {

// The cast works because wchar_t is a 16-bit unit on Windows. The text must be zero-terminated,
// which is why callers with fixed arrays write a zero into the last element first.
std::u16string fromWide(const wchar_t* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), std::wcslen(text));
}

// A null module gives a null function, so a failed library load needs no test of its own: callers
// check only the pointer they get back.
template <class Function>
Function lookUp(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

constexpr const wchar_t* kCurrentVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const wchar_t* kProcessorKey = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// Returns empty text when the value is missing, is not a plain string or does not fit the buffer.
// The WOW6464KEY flag makes a 32-bit build read the same view as a 64-bit one.
std::u16string registryText(const wchar_t* key, const wchar_t* value) {
    wchar_t buffer[512] = {};
    // The size is in bytes, not characters: 512 two-byte units make 1024.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return {};
    buffer[511] = L'\0';
    return fromWide(buffer);
}

// Zero stands both for a value that could not be read and for a stored zero; callers cannot tell
// them apart.
std::uint32_t registryNumber(const wchar_t* key, const wchar_t* value) {
    DWORD number = 0;
    DWORD size = sizeof number;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &number,
                     &size) != ERROR_SUCCESS)
        return 0;
    return number;
}

void gatherOs(OsFacts& os) {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW version = {};
    // The structure's size has to be set before the call, which uses it to tell which layout it
    // was given.
    version.dwOSVersionInfoSize = sizeof version;
    // RtlGetVersion reports the real version, while GetVersionEx answers according to the
    // program's manifest. ntdll is mapped into every process, so a module handle is enough and
    // nothing has to be freed.
    if (auto rtlGetVersion = lookUp<RtlGetVersionFunction>(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")) {
        rtlGetVersion(&version);
        os.major = version.dwMajorVersion;
        os.minor = version.dwMinorVersion;
        os.build = version.dwBuildNumber;
    }
    os.productName = registryText(kCurrentVersionKey, L"ProductName");
    os.displayVersion = registryText(kCurrentVersionKey, L"DisplayVersion");
    // ReleaseId is read only as a fallback, so this function never fills both fields.
    if (os.displayVersion.empty()) os.releaseId = registryText(kCurrentVersionKey, L"ReleaseId");
    os.updateRevision = registryNumber(kCurrentVersionKey, L"UBR");

    SYSTEM_INFO system = {};
    // The native variant describes the real machine even to a 32-bit process under WOW64, where
    // GetSystemInfo would describe the emulated processor.
    GetNativeSystemInfo(&system);
    os.architecture = system.wProcessorArchitecture;
}

std::u16string localeName() {
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH) == 0) return {};
    return fromWide(buffer);
}

// Uses the call twice: first with no buffer to learn the size in bytes, then to fill a buffer of
// that size. Returns 0 if either step gives nothing.
std::uint32_t processorCores() {
    DWORD length = 0;
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &length);
    if (length == 0) return 0;
    std::vector<unsigned char> buffer(length, 0);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, first, &length)) return 0;
    std::uint32_t cores = 0;
    // Records vary in length, so the walk advances by each record's own Size and not by sizeof.
    // With two 48-byte records, length is 96, the offsets are 0 and 48, and the result is 2.
    for (DWORD offset = 0; offset < length;) {
        const auto* record = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + offset);
        if (record->Size == 0) break;  // a malformed record would loop forever
        // One record stands for one physical core however many hardware threads it runs, so these
        // are not the logical processors counted in gatherCpu.
        if (record->Relationship == RelationProcessorCore) ++cores;
        offset += record->Size;
    }
    return cores;
}

void gatherCpu(CpuFacts& cpu) {
    cpu.name = registryText(kProcessorKey, L"ProcessorNameString");
    cpu.megahertz = registryNumber(kProcessorKey, L"~MHz");
    // Counting over all groups matters on machines with more than 64 logical processors, since one
    // group holds at most 64.
    cpu.threads = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    cpu.cores = processorCores();
}

void gatherMemory(MemoryFacts& memory) {
    ULONGLONG installedKibibytes = 0;
    // The call answers in kibibytes: 16777216 becomes 17179869184 bytes, which is 16 GiB. On
    // failure installedBytes keeps its initial value. This is the fitted memory, and can exceed
    // totalBytes, the part Windows can use.
    if (GetPhysicallyInstalledSystemMemory(&installedKibibytes)) memory.installedBytes = installedKibibytes * 1024;
    MEMORYSTATUSEX status = {};
    // GlobalMemoryStatusEx fails unless dwLength is set beforehand.
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    memory.totalBytes = status.ullTotalPhys;
    memory.availableBytes = status.ullAvailPhys;
    memory.loadPercent = status.dwMemoryLoad;
}

// The version packs four 16-bit parts, highest first: 0x001F0000000F0E27 reads as 31.0.15.3623. An
// adapter that refuses the query gives no value, which stays distinct from version zero.
std::optional<std::uint64_t> userModeDriverVersion(IDXGIAdapter1* adapter) {
    LARGE_INTEGER version = {};
    if (FAILED(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) return std::nullopt;
    return static_cast<std::uint64_t>(version.QuadPart);
}

// Asks only for the achieved level: no device or context is made for it.
void probeFeatureLevel(IDXGIAdapter1* adapter, PFN_D3D11_CREATE_DEVICE createDevice, AdapterFacts& facts) {
    // Ordered from highest to lowest because the runtime takes the first level it can provide. The
    // two 12_x entries must stay in front: the retry skips them with levels + 2 and passes the
    // remaining 7 of 9.
    static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_12_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_11_1,
                                               D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                               D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
    // Marked as failed up front so that both early returns below leave the right answer; only a
    // successful probe clears it.
    facts.featureProbeFailed = true;
    if (!createDevice) return;
    D3D_FEATURE_LEVEL achieved = {};
    // The driver type must be UNKNOWN when an explicit adapter is passed, otherwise the call is
    // rejected. The null device and context arguments mean there is nothing to release afterwards.
    HRESULT result = createDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 9, D3D11_SDK_VERSION, nullptr,
                                  &achieved, nullptr);
    // Runtimes before 11.1 reject the 12_x levels outright.
    if (result == E_INVALIDARG)
        result = createDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels + 2, 7, D3D11_SDK_VERSION, nullptr,
                              &achieved, nullptr);
    // Judges whichever of the two attempts ran last. FAILED also lets success codes other than
    // S_OK through.
    if (FAILED(result)) return;
    facts.featureProbeFailed = false;
    facts.featureLevel = static_cast<std::uint32_t>(achieved);
}

// Collects the device names of the outputs attached to this adapter. They are the same kind of
// name as describeMonitor stores in deviceName, so a monitor can be matched to its adapter.
void gatherOutputs(IDXGIAdapter1* adapter, AdapterFacts& facts) {
    for (UINT j = 0;; ++j) {
        IDXGIOutput* output = nullptr;
        if (FAILED(adapter->EnumOutputs(j, &output)) || !output) break;
        DXGI_OUTPUT_DESC description = {};
        output->GetDesc(&description);
        description.DeviceName[31] = L'\0';
        facts.outputs.push_back(fromWide(description.DeviceName));
        output->Release();
    }
}

// The DLLs stay loaded for the process: drivers may keep threads in them.
void gatherGraphics(GraphicsFacts& graphics) {
    using CreateFactoryFunction = HRESULT(WINAPI*)(REFIID, void**);
    const auto createFactory = lookUp<CreateFactoryFunction>(LoadLibraryW(L"dxgi.dll"), "CreateDXGIFactory1");
    IDXGIFactory1* factory = nullptr;
    // The tests run in order, so a missing function is never called. Returning here leaves
    // available and the adapter list as they were.
    if (!createFactory || FAILED(createFactory(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))) ||
        !factory)
        return;
    // Set as soon as the factory exists, so it can be true with an empty adapter list.
    graphics.available = true;
    // If d3d11.dll is missing this is null; adapters are still listed, each with its probe marked
    // as failed.
    const auto createDevice = lookUp<PFN_D3D11_CREATE_DEVICE>(LoadLibraryW(L"d3d11.dll"), "D3D11CreateDevice");

    // Any error, not only the end of the list, ends the enumeration.
    for (UINT i = 0;; ++i) {
        IDXGIAdapter1* adapter = nullptr;
        if (FAILED(factory->EnumAdapters1(i, &adapter)) || !adapter) break;
        DXGI_ADAPTER_DESC1 description = {};
        adapter->GetDesc1(&description);
        description.Description[127] = L'\0';

        AdapterFacts facts;
        facts.description = fromWide(description.Description);
        facts.vendorId = description.VendorId;
        facts.deviceId = description.DeviceId;
        facts.flags = description.Flags;
        facts.dedicatedVideoMemory = description.DedicatedVideoMemory;
        facts.sharedSystemMemory = description.SharedSystemMemory;
        // From here on the live adapter is needed, so these three calls must come before its
        // Release. What they leave in facts holds no reference to it.
        facts.driverVersion = userModeDriverVersion(adapter);
        probeFeatureLevel(adapter, createDevice, facts);
        gatherOutputs(adapter, facts);
        graphics.adapters.push_back(std::move(facts));
        adapter->Release();
    }
    factory->Release();
}

using DpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// Carries gatherMonitors' state through the callback's single LPARAM. It points at that function's
// locals, which works because EnumDisplayMonitors makes its callbacks before it returns.
struct MonitorContext {
    std::vector<MonitorFacts>* monitors;
    DpiForMonitorFunction dpiForMonitor;
};

// Called once per monitor. Both exits return TRUE because FALSE would end the enumeration; a
// monitor whose info cannot be read is skipped and the rest are still listed.
BOOL CALLBACK describeMonitor(HMONITOR handle, HDC, LPRECT, LPARAM context) {
    const auto& target = *reinterpret_cast<MonitorContext*>(context);
    MONITORINFOEXW info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(handle, &info)) return TRUE;

    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    // If the current mode cannot be read, the zeroed structure leaves size, refresh rate and depth
    // at 0.
    EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode);
    DISPLAY_DEVICEW device = {};
    device.cb = sizeof device;
    // Given a display device's name, this call describes a monitor attached to it, not the
    // graphics adapter. Index 0 takes the first one.
    EnumDisplayDevicesW(info.szDevice, 0, &device, 0);
    device.DeviceString[127] = L'\0';

    MonitorFacts monitor;
    info.szDevice[CCHDEVICENAME - 1] = L'\0';
    monitor.deviceName = fromWide(info.szDevice);
    monitor.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    monitor.width = mode.dmPelsWidth;
    monitor.height = mode.dmPelsHeight;
    monitor.refreshHertz = mode.dmDisplayFrequency;
    monitor.bitsPerPixel = mode.dmBitsPerPel;
    monitor.name = fromWide(device.DeviceString);
    // Without GetDpiForMonitor the dpi field is left untouched, so no scale is made up.
    if (target.dpiForMonitor) {
        // 96 is the DPI of 100% scale and remains if the call fails; 144 would mean 150%.
        UINT dpiX = 96, dpiY = 96;
        target.dpiForMonitor(handle, kEffectiveDpi, &dpiX, &dpiY);
        // One axis is enough, since the effective DPI is the same in both directions.
        monitor.dpi = dpiX;
    }
    target.monitors->push_back(std::move(monitor));
    return TRUE;
}

std::vector<MonitorFacts> gatherMonitors() {
    using SetContextFunction = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto setContext = lookUp<SetContextFunction>(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext");
    // Stays null if the function is missing or the switch fails, and then there is nothing to
    // restore at the end.
    DPI_AWARENESS_CONTEXT previous = nullptr;
    // Per-monitor awareness for this thread only, so modes are real pixels.
    if (setContext) previous = setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    std::vector<MonitorFacts> monitors;
    MonitorContext context {&monitors, lookUp<DpiForMonitorFunction>(shcore, "GetDpiForMonitor")};
    EnumDisplayMonitors(nullptr, nullptr, describeMonitor, reinterpret_cast<LPARAM>(&context));
    // Cleared before the library is freed, so the context never holds a pointer into unloaded
    // code.
    context.dpiForMonitor = nullptr;
    if (shcore) FreeLibrary(shcore);

    // Puts the thread's earlier awareness back, so the change does not reach code that runs on it
    // later.
    if (setContext && previous) setContext(previous);
    return monitors;
}

// The free figure is what the calling user may use, so with disk quotas it can be less than the
// drive's whole free space. No value is returned if the query fails.
std::optional<DiskFacts> gatherDisk() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    ULARGE_INTEGER freeToCaller = {}, total = {};
    if (!GetDiskFreeSpaceExW(folder, &freeToCaller, &total, nullptr)) return std::nullopt;
    DiskFacts disk;
    disk.temporaryFolder = fromWide(folder);
    disk.freeBytes = freeToCaller.QuadPart;
    disk.totalBytes = total.QuadPart;
    return disk;
}

// The status bytes are passed on undecoded, including 255, which Windows uses for unknown; the
// reader of PowerFacts has to handle it.
std::optional<PowerFacts> gatherPower() {
    SYSTEM_POWER_STATUS status = {};
    if (!GetSystemPowerStatus(&status)) return std::nullopt;
    PowerFacts power;
    power.acLineStatus = status.ACLineStatus;
    power.batteryFlag = status.BatteryFlag;
    power.batteryLifePercent = status.BatteryLifePercent;
    return power;
}

}  // namespace

// Each step fills its own part, so one that fails does not stop the others. The runtime part is
// not set here; buildReport adds it.
ReportFacts gatherSystemFacts() {
    ReportFacts facts;
    gatherOs(facts.os);
    facts.localeName = localeName();
    // The 64-bit counter does not wrap after about 49.7 days as the 32-bit one does.
    facts.uptimeMilliseconds = GetTickCount64();
    gatherCpu(facts.cpu);
    gatherMemory(facts.memory);
    gatherGraphics(facts.graphics);
    facts.monitors = gatherMonitors();
    facts.disk = gatherDisk();
    facts.power = gatherPower();
    return facts;
}
