// The program's text inputs from disk and from its caller: ini files through CIniFile and the
// product configuration "config.ini", the update configuration and the device list file through
// the mediator that reads them, and the command line.
#include <windows.h>

#include "app/TessaroMediator.h"
#include "bench/fuzz/FuzzHarness.h"
#include "foundation/utils/CommandLine.h"
#include "foundation/utils/IniFile.h"
#include "foundation/utils/ZandtConfig.h"

namespace KvFuzz {

namespace {

bool EndsWith(const std::string& text, const char* tail)
{
    const size_t length = strlen(tail);
    return text.size() >= length && _stricmp(text.c_str() + text.size() - length, tail) == 0;
}

// The profile functions read a value into a buffer that grows by 512 characters and read the file
// again at each step, so an n-character value costs about n*n/512 characters of parsing (a 1 MiB
// value takes 10-12 s). Inputs of these targets stay at 64 Ki characters: values still run to a
// hundred and more growth steps, and the slowest input stays far inside the hang deadline.
const size_t kProfileMaxInput = 32 * 1024;

// Folders are taken in turn: a file rewritten within the clock's resolution could otherwise be
// read from a cache of the file's earlier text.
const unsigned kRotation = 8;

std::wstring RotatingFolder(const wchar_t* kind, uint64_t run)
{
    const std::wstring parent = ScratchFolder() + L"\\" + kind;
    CreateDirectoryW(parent.c_str(), nullptr);
    const std::wstring folder = parent + L"\\" + std::to_wstring(run % kRotation);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// ---------------------------------------------------------------------------------------------

struct Key {
    const wchar_t* section;
    const wchar_t* key;
};

const Key kKeys[] = {
    {L"ModelName", L"1"},         {L"ModelName", L"2"},          {L"DeviceInfo", L"UpdateFile"},
    {L"DeviceInfo", L"TimeOut"},  {L"DeviceInfo", L"VerifyDownloadID"}, {L"DeviceInfo", L"SkipFWVerification"},
    {L"DeviceInfo", L"FirmwareVersion"}, {L"DeviceInfo", L"ModelName"}, {L"DeviceInfo", L"DeviceGroup"},
    {L"DeviceInfo", L"SupportedMDLs"}, {L"DeviceInfo", L"USBID"}, {L"Directories", L"DataFolder"},
    {L"FolderList", L"1"},        {L"DownloadID", L"1"},         {L"IPAddress", L"1"},
    {L"IPAddress", L"2"},         {L"Hostname", L"1"},           {L"", L""},
};

class CIniTarget : public ITarget {
public:
    const char* Name() const override { return "ini"; }
    bool Wants(const Sample& sample) const override { return EndsWith(sample.name, ".ini"); }
    size_t MaxInput() const override { return kProfileMaxInput; }

    Outcome Run(const Sample&, const std::string& input) override
    {
        const std::wstring folder = RotatingFolder(L"ini", ++m_runs);
        const std::wstring path = folder + L"\\config.ini";
        WriteBytes(path, input);
        bool anyValue = false;
        KvUtils::CIniFile ini;
        if (ini.SetFileName(path)) {
            // Each key through one typed getter, chosen by the input (each call reads the
            // file again: all of them on every key would make a run of 100,000 take hours).
            const uint64_t getter = Fingerprint(input);
            for (size_t i = 0; i < sizeof(kKeys) / sizeof(kKeys[0]); ++i) {
                const Key& key = kKeys[i];
                std::wstring text;
                std::string narrow;
                int number = 0;
                bool flag = false;
                double real = 0;
                switch ((i + getter) % 6) {
                case 0: anyValue |= ini.GetString(key.section, key.key, text); break;
                case 1: anyValue |= ini.ReadString(key.section, key.key, text); break;
                case 2: anyValue |= ini.GetInt(key.section, key.key, number); break;
                case 3: anyValue |= ini.GetBool(key.section, key.key, flag) || ini.GetYesNo(key.section, key.key, number); break;
                case 4: anyValue |= ini.GetDouble(key.section, key.key, real); break;
                default: {
                    const std::string section(key.section, key.section + wcslen(key.section));
                    const std::string name(key.key, key.key + wcslen(key.key));
                    anyValue |= ini.GetStringA(section.c_str(), name.c_str(), narrow);
                    break;
                }
                }
            }
        }
        // The product configuration reads the same text as "config.ini" of its folder.
        KvUtils::CZandtConfig::ResetCache();
        KvUtils::CZandtConfig::SetProductFolder(folder);
        volatile size_t sum = KvUtils::CZandtConfig::GetModelName().size() + KvUtils::CZandtConfig::GetUsbId().size() +
                              KvUtils::CZandtConfig::GetHardwareId().size() + KvUtils::CZandtConfig::GetFaxNoPnP().size() +
                              KvUtils::CZandtConfig::GetDataFolder().size();
        sum = sum + KvUtils::CZandtConfig::GetDeviceGroup() + KvUtils::CZandtConfig::IsSupportedMdl(L"Orv 100");
        return anyValue ? Outcome::Accepted : Outcome::Refused;
    }

private:
    uint64_t m_runs = 0;
};

// ---------------------------------------------------------------------------------------------

class CUpdateConfigTarget : public ITarget {
public:
    const char* Name() const override { return "update-config"; }
    bool Wants(const Sample& sample) const override { return EndsWith(sample.name, ".ini"); }
    size_t MaxInput() const override { return kProfileMaxInput; }

    void Samples(const std::vector<Sample>& all) override
    {
        for (const Sample& sample : all) m_samples[sample.name] = sample.bytes;
    }

    // The mutated file is the sample's kind; the other one is its sample as it is.
    Outcome Run(const Sample& sample, const std::string& input) override
    {
        const std::wstring folder = RotatingFolder(L"update", m_runs++);
        const bool deviceList = sample.name.find("devices") != std::string::npos;
        WriteBytes(folder + L"\\UnitRefresh.ini", deviceList ? m_samples["UnitRefresh.ini"] : input);
        WriteBytes(folder + L"\\devices.ini", deviceList ? input : m_samples["devices.ini"]);
        WriteBytes(folder + L"\\firmware.bin", "firmware bytes");
        bool accepted = false;
        {
            KvTessaro::CTessaroMediator mediator;
            // Init takes the single-instance mutex: a name of the fuzzer's own, so that a program
            // a whole-program test starts beside it is not told it is a second instance.
            mediator.SetInstanceMutexName(L"kv_fuzz_" + std::to_wstring(GetCurrentProcessId()));
            mediator.SetProgramPath(folder + L"\\UnitRefresh.exe");
            mediator.SetCommandLine(L"UnitRefresh.exe /c devices.ini");
            if (mediator.Init() == S_OK) accepted = mediator.InitFromFile();
            volatile size_t sum = mediator.GetModelNames().size() + mediator.GetFolders().size() +
                                  mediator.GetUserAddresses().size() + mediator.GetUserHostNames().size() +
                                  mediator.GetTimeOut().size() + mediator.GetUpdateFile().size() +
                                  mediator.GetFirmwareVersion().size() + mediator.GetDownloadIdsByVersion().size() +
                                  mediator.GetFirmwareFileByVersion().size();
            (void)sum;
        }
        DeleteFileW((folder + L"\\UnitRefresh.log").c_str());
        return accepted ? Outcome::Accepted : Outcome::Refused;
    }

private:
    std::map<std::string, std::string> m_samples;
    uint64_t m_runs = 0;
};

// ---------------------------------------------------------------------------------------------

class CCommandLineTarget : public ITarget {
public:
    static const size_t kMaxCommandLine = 32767;

    const char* Name() const override { return "cmdline"; }

    // Bytes after a UTF-16 byte-order mark are the text's UTF-16 units (lone surrogates and all);
    // other bytes are characters of their own value.
    static std::wstring Text(const std::string& input)
    {
        if (input.size() >= 2 && static_cast<unsigned char>(input[0]) == 0xFF && static_cast<unsigned char>(input[1]) == 0xFE) {
            std::wstring wide;
            for (size_t i = 2; i + 1 < input.size(); i += 2)
                wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(input[i]) | (static_cast<unsigned char>(input[i + 1]) << 8)));
            return wide;
        }
        return Widen(input);
    }

    Outcome Run(const Sample&, const std::string& input) override
    {
        std::wstring text = Text(input);
        // No process is started with a longer command line.
        if (text.size() > kMaxCommandLine) text.resize(kMaxCommandLine);
        KvUtils::CCommandLine commandLine(text.c_str());
        std::wstring value;
        long number = 0;
        volatile size_t sum = commandLine.GetOption(L"c", value) + value.size();
        sum = sum + commandLine.GetOption(L"langid", number) + static_cast<size_t>(number);
        sum = sum + commandLine.GetOption(L"uiDll", value) + commandLine.GetOption(L"app", value);
        sum = sum + commandLine.HasOption(L"silent") + commandLine.HasOption(L"pseudo");
        for (const auto& option : commandLine.GetOptions()) sum = sum + option.first.size() + option.second.size();
        sum = sum + commandLine.GetFirstArgument().size() + commandLine.GetArgumentText().size() +
              commandLine.GetProgramPath().size();
        return commandLine.GetOptions().empty() ? Outcome::Refused : Outcome::Accepted;
    }
};

} // namespace

std::unique_ptr<ITarget> CreateIniTarget()
{
    return std::unique_ptr<ITarget>(new CIniTarget());
}

std::unique_ptr<ITarget> CreateUpdateConfigTarget()
{
    return std::unique_ptr<ITarget>(new CUpdateConfigTarget());
}

std::unique_ptr<ITarget> CreateCommandLineTarget()
{
    return std::unique_ptr<ITarget>(new CCommandLineTarget());
}

} // namespace KvFuzz
