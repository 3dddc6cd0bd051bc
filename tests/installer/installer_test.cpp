// The installed package, looked at from inside the Wine prefix it was installed into.
// tests/installer/installer-tests.sh installs, upgrades and removes the package and runs
// these suites between the steps:
//   InstalledPackage.*, InstalledSource.*, InstalledProgram.*   after an install
//   RemovedPackage.*                                              after the uninstall
//   RefusedPackage.*                    the x86 package on 64-bit Windows (ORVANTA_PACKAGE names it)
// It names the package in the environment: ORVANTA_PACKAGE_ARCH (x86 or x64),
// ORVANTA_VERSION (1.2.3) and ORVANTA_INSTALL_DIR (the program's folder, when not the default).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "media/com_ptr.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/program_runner.h"
#include "tests/support/screenshot.h"
#include "tools/twain-acquire/twain_host.h"
#include "twain/protocol/twain_types.h"

namespace {

// The path carries no WOW6432Node part: callers choose the 32-bit or 64-bit copy of SOFTWARE with
// a KEY_WOW64_* flag, so one constant serves both views.
const wchar_t kSourceKey[] = L"SOFTWARE\\QVIC\\USBCAMERA\\QV0417\\TWAIN";
// Each value under this key is named after a section of win.ini and says where Windows keeps that
// section instead of in the file. The tests read the value named vcapset.
const wchar_t kMappingKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\win.ini";
// In such a mapping, USR: stands for HKEY_CURRENT_USER, so what follows the prefix has to stay the
// same path as kUserSettingsKey, where the program test looks for the saved settings.
const wchar_t kMapping[] = L"USR:Software\\Orvanta\\OrvantaCam\\vcapset";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kUserSettingsKey[] = L"Software\\Orvanta\\OrvantaCam\\vcapset";

// An unset variable, an empty one and one too long for the buffer all give the fallback. On
// success the call returns the length without the terminator, so 1023 characters still fit; when
// the text doesn't fit it returns the size needed, which is 1024 or more and fails the second
// test.
std::wstring Environment(const wchar_t* name, const wchar_t* fallback = L"") {
    wchar_t value[1024] = {};
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring(fallback);
}

std::string Narrow(const std::wstring& text) {
    char buffer[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

// Used on both sides of a path comparison, because Windows paths that differ only in case name the
// same file. The parameter is a copy, so the caller's string keeps its case.
std::wstring Lower(std::wstring text) {
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Unset counts as x64, and any value other than x64 counts as the x86 package. The expected
// folders, files and registry views all follow from this answer.
bool Is64BitPackage() { return Environment(L"ORVANTA_PACKAGE_ARCH", L"x64") == L"x64"; }
std::wstring Version() { return Environment(L"ORVANTA_VERSION"); }

std::wstring WindowsFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    return folder;
}

std::wstring DefaultInstallFolder() {
    // A 64-bit program goes to the 64-bit Program Files, a 32-bit one to the 32-bit one.
    wchar_t folder[MAX_PATH] = {};
    // ProgramW6432 names the 64-bit folder even in a 32-bit test process, where ProgramFiles would
    // give the x86 one. 32-bit Windows has no ProgramFiles(x86), so the lookup on the next line
    // falls back to plain ProgramFiles there.
    const wchar_t* variable = Is64BitPackage() ? L"ProgramW6432" : L"ProgramFiles(x86)";
    if (!GetEnvironmentVariableW(variable, folder, MAX_PATH)) GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    return std::wstring(folder) + L"\\Orvanta\\OrvantaCam";
}

std::wstring InstallFolder() {
    std::wstring folder = Environment(L"ORVANTA_INSTALL_DIR");
    if (folder.empty()) return DefaultInstallFolder();
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// True for a folder as well as a file, which the removal test relies on when it checks that whole
// folders are gone.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The registry views a package of this architecture writes.
std::vector<REGSAM> PackageViews() {
    // The x64 package also installs the 32-bit source, so its settings have to be in both views: a
    // 32-bit process reads the 32-bit one by default.
    if (Is64BitPackage()) return {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    return {KEY_WOW64_32KEY};
}
const char* ViewName(REGSAM view) { return view == KEY_WOW64_64KEY ? "64-bit view" : "32-bit view"; }

// A string value, or "<absent>".
std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) {
    HKEY handle;
    // A missing key, a missing value, a value of another type than REG_SZ and one too long for the
    // buffer all come back as "<absent>", while an empty string value comes back empty. A view of
    // 0 leaves the choice to the process's own default.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) return L"<absent>";
    wchar_t value[1024] = {};
    // One character of the zeroed buffer is held back from the call. Registry strings need not be
    // stored with a terminator, and this way the text still ends inside the buffer.
    DWORD bytes = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    LONG result = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value) : std::wstring(L"<absent>");
}

// Changes a value under HKEY_LOCAL_MACHINE in a key that exists already; a missing key gives false
// and is not created. The process needs the right to write there.
bool SetRegistryText(const std::wstring& key, const wchar_t* name, const std::wstring& value, REGSAM view) {
    HKEY handle;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE | view, &handle) != ERROR_SUCCESS) return false;
    // The size is in bytes and includes the terminator: "abc" is passed as 4 characters, 8 bytes.
    LONG result = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// The Add/Remove Programs entries named OrvantaCam in one view: their key names.
std::vector<std::wstring> AddRemoveEntries(REGSAM view) {
    std::vector<std::wstring> entries;
    HKEY handle;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return entries;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Set again on each round, because the call replaces it with the length of the name it
        // found. Left alone, a short name would shrink the room for the next one and a longer name
        // would end the loop early.
        DWORD length = 256;
        if (RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring entry = std::wstring(kUninstallKey) + L"\\" + name;
        // What is kept is the full path below HKEY_LOCAL_MACHINE, not the bare subkey name, so
        // that callers can hand it straight to RegistryText with the same view.
        if (RegistryText(HKEY_LOCAL_MACHINE, entry, L"DisplayName", view) == L"OrvantaCam") entries.push_back(entry);
    }
    RegCloseKey(handle);
    return entries;
}

// The view where a package of this architecture registers itself.
REGSAM PackageOwnView() { return Is64BitPackage() ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// Present stays false, and both strings empty, when the file is missing or has no readable version
// resource. A file with the fixed block but no matching string block has Present true and an empty
// Product.
struct FileVersion {
    bool Present = false;
    std::wstring Fixed;    // from the fixed block: "1.2.3.0"
    std::wstring Product;  // the ProductVersion string
};

FileVersion ReadFileVersion(const std::wstring& path) {
    FileVersion version;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return version;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return version;
    // VerQueryValueW hands out pointers into block and copies nothing, so the texts are copied
    // into version before block goes out of scope.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) return version;
    version.Present = true;
    std::wostringstream text;
    text << HIWORD(fixed->dwFileVersionMS) << L"." << LOWORD(fixed->dwFileVersionMS) << L"."
         << HIWORD(fixed->dwFileVersionLS) << L"." << LOWORD(fixed->dwFileVersionLS);
    version.Fixed = text.str();
    wchar_t* product = nullptr;
    // The path names one language and code page, US English (0409) in Unicode (04B0). A resource
    // with its strings under another pair leaves Product empty, and the comparison with the
    // package's version then fails.
    if (VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&product),
                       &length) && product)
        version.Product = product;
    return version;
}

// The machine field of a PE file's header (0x14c i386, 0x8664 x86-64), 0 when unreadable.
WORD PeMachine(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    IMAGE_DOS_HEADER dos = {};
    IMAGE_FILE_HEADER header = {};
    DWORD read = 0, signature = 0;
    WORD machine = 0;
    // Each step depends on the one before it: the DOS header gives the offset of the PE signature,
    // and the file header follows directly after the signature. The first step that fails ends the
    // chain with machine still 0. Reading the bytes instead of loading the file lets a test of
    // either bitness examine both kinds.
    if (ReadFile(file, &dos, sizeof dos, &read, nullptr) && read == sizeof dos && dos.e_magic == IMAGE_DOS_SIGNATURE &&
        SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        ReadFile(file, &signature, sizeof signature, &read, nullptr) && signature == IMAGE_NT_SIGNATURE &&
        ReadFile(file, &header, sizeof header, &read, nullptr) && read == sizeof header)
        machine = header.Machine;
    CloseHandle(file);
    return machine;
}

// One file the package must install, with the machine type its header must show. The same list
// serves the install test and the removal test, so a file added here is checked in both.
struct InstalledFile {
    std::wstring Path;
    WORD Machine;  // 0: not a program
};

std::vector<InstalledFile> PackageFiles() {
    const std::wstring windows = WindowsFolder();
    std::vector<InstalledFile> files = {
        {InstallFolder() + L"\\OrvantaCam.exe",
         static_cast<WORD>(Is64BitPackage() ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386)},
        {windows + L"\\twain_32\\Orvanta\\camtwsrc.ds", IMAGE_FILE_MACHINE_I386},
        {windows + L"\\CameraEN.chm", 0},
    };
    // The x64 package has four files, the x86 one three. The 32-bit source is in both, since a
    // process can only load a source of its own bitness.
    if (Is64BitPackage()) files.push_back({windows + L"\\twain_64\\Orvanta\\camtwsrc.ds", IMAGE_FILE_MACHINE_AMD64});
    return files;
}

// The Start menu shortcuts named OrvantaCam: the machine's and the user's Programs folders.
std::vector<std::wstring> ShortcutPaths() {
    std::vector<std::wstring> paths;
    // Both places are returned whether or not a shortcut is there. The install test counts the
    // ones that exist, and the removal test wants neither.
    for (int folder : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path)))
            paths.push_back(std::wstring(path) + L"\\OrvantaCam.lnk");
    }
    return paths;
}

std::wstring ShortcutTarget(const std::wstring& path) {
    // Needs COM initialised on this thread, which the fixture's SetUp does. Any failure gives an
    // empty string, which matches no program path.
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Put()))))
        return L"";
    ComPtr<IPersistFile> file;
    // The link object reads its .lnk file through IPersistFile; only after Load does GetPath on
    // the same object have a target to give.
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Put()))) ||
        FAILED(file->Load(path.c_str(), STGM_READ)))
        return L"";
    wchar_t target[MAX_PATH] = {};
    if (FAILED(link->GetPath(target, MAX_PATH, nullptr, 0))) return L"";
    return target;
}

// The suites below are aliases of this one fixture, so they share its setup but keep separate
// names that the script can select between its steps. An unset version stops the test before its
// body runs. TearDown is called even then, so the COM initialisation is still balanced.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_FALSE(Version().empty()) << "ORVANTA_VERSION names the package's version";
    }
    void TearDown() override { CoUninitialize(); }
};

using InstalledPackage = Installed;
using InstalledSource = Installed;
using InstalledProgram = Installed;
using RemovedPackage = Installed;
using RefusedPackage = Installed;

TEST_F(InstalledPackage, EveryFileIsInPlaceWithTheVersion) {
    for (const auto& file : PackageFiles()) {
        SCOPED_TRACE(Narrow(file.Path));
        ASSERT_TRUE(Exists(file.Path));
        // The help file has no PE header and no version to compare, so its presence is all that is
        // checked.
        if (file.Machine == 0) continue;
        EXPECT_EQ(PeMachine(file.Path), file.Machine);
        const FileVersion version = ReadFileVersion(file.Path);
        ASSERT_TRUE(version.Present);
        EXPECT_EQ(version.Fixed, Version() + L".0");
        EXPECT_EQ(version.Product, Version());
    }
}

// The program asks for the current common controls, runs as the user who starts it, declares
// its DPI handling and the systems it was tested on.
TEST_F(InstalledPackage, ProgramCarriesItsManifest) {
    const std::wstring path = InstallFolder() + L"\\OrvantaCam.exe";
    // Mapped as data, the program runs no code and loads none of its DLLs, so a 32-bit test
    // process can read the manifest of a 64-bit program too.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << Narrow(path);
    std::string manifest;
    // Resource type 24 is RT_MANIFEST. The bytes are copied with their explicit size, as resource
    // data has no terminator, and before FreeLibrary, which takes the mapping away.
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        if (HGLOBAL loaded = LoadResource(module, found))
            manifest.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
    FreeLibrary(module);
    ASSERT_FALSE(manifest.empty()) << "no manifest resource";
    for (const char* needle :
         {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"asInvoker\"",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
}

TEST_F(InstalledPackage, SourceSettingsAndProfileMappingAreInEachView) {
    for (REGSAM view : PackageViews()) {
        SCOPED_TRACE(ViewName(view));
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kSourceKey, L"DSName", view), L"Orvanta PC Camera");
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kSourceKey, L"DeviceName", view), L"Orvanta NB PC Camera");
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kSourceKey, L"OEM", view), L"Orvanta");
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kMappingKey, L"vcapset", view), kMapping);
    }
    // The picture folder the source writes into: the Windows folder, twain_32, the OEM name.
    const std::wstring oem = RegistryText(HKEY_LOCAL_MACHINE, kSourceKey, L"OEM", KEY_WOW64_32KEY);
    // The attributes are read directly because Exists would also accept a plain file of that name.
    const DWORD attributes = GetFileAttributesW((WindowsFolder() + L"\\twain_32\\" + oem).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(InstalledPackage, StartMenuShortcutPointsAtTheInstalledProgram) {
    std::vector<std::wstring> found;
    for (const auto& path : ShortcutPaths())
        if (Exists(path)) found.push_back(path);
    // Either Programs folder will do, but not both at once. The assertion also guards found[0] on
    // the next line.
    ASSERT_EQ(found.size(), 1u) << "one OrvantaCam shortcut in the Start menu's Programs";
    EXPECT_EQ(Lower(ShortcutTarget(found[0])), Lower(InstallFolder() + L"\\OrvantaCam.exe"));
}

TEST_F(InstalledPackage, OneAddRemoveEntryWithPublisherVersionAndIcon) {
    const auto entries = AddRemoveEntries(PackageOwnView());
    ASSERT_EQ(entries.size(), 1u);
    const REGSAM view = PackageOwnView();
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, entries[0], L"Publisher", view), L"Orvanta");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, entries[0], L"DisplayVersion", view), Version());
    // The entry's icon is the product icon the installer keeps for the product (ARPPRODUCTICON).
    const std::wstring code = entries[0].substr(entries[0].find_last_of(L'\\') + 1);
    // Windows Installer names the uninstall key after the product code and keeps the product's
    // icon in a folder of the same name, so the last part of the entry's path leads to the icon
    // file.
    const std::wstring icon = WindowsFolder() + L"\\Installer\\" + code + L"\\OrvantaCam.ico";
    // Loading the icon, rather than only finding the file, shows that it holds a usable image.
    HICON loaded = static_cast<HICON>(LoadImageW(nullptr, icon.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    EXPECT_NE(loaded, nullptr) << Narrow(icon);
    if (loaded) DestroyIcon(loaded);
    // An x64 package registers in the 64-bit view only; a second entry in the 32-bit view would
    // list the product twice.
    if (Is64BitPackage()) {
        EXPECT_TRUE(AddRemoveEntries(KEY_WOW64_32KEY).empty());
    }
}

// The source this process can load (its own bitness), from where the package put it, answers
// its identity with the product name of its registry view.
TEST_F(InstalledSource, AnswersItsIdentityWithTheProductNameFromTheRegistry) {
    const bool self64 = sizeof(void*) == 8;
    if (self64 && !Is64BitPackage()) GTEST_SKIP() << "the x86 package has no 64-bit source";
    const REGSAM view = self64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    const std::wstring path = WindowsFolder() + (self64 ? L"\\twain_64" : L"\\twain_32") + L"\\Orvanta\\camtwsrc.ds";
    const std::wstring installed = RegistryText(HKEY_LOCAL_MACHINE, kSourceKey, L"DSName", view);
    // Checked before the value is overwritten, because this text is what gets written back later.
    ASSERT_EQ(installed, L"Orvanta PC Camera");
    // A name nothing else carries shows that the answer comes from the registry; the installed
    // value is put back afterwards.
    ASSERT_TRUE(SetRegistryText(kSourceKey, L"DSName", L"Installed Source Check", view));
    HMODULE module = LoadLibraryW(path.c_str());
    TW_IDENTITY identity = {};
    // Starts as a failure, so a module that does not load or has no DS_Entry cannot pass for a
    // successful answer.
    TW_UINT16 result = TWRC_FAILURE;
    if (module) {
        auto entry = reinterpret_cast<DSENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DS_Entry")));
        TW_IDENTITY origin = {};
        if (entry) result = entry(&origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity);
        FreeLibrary(module);
    }
    // The value goes back before the assertions that follow: a failed ASSERT leaves the function
    // at once, and the installed source would keep the test's name for later tests.
    SetRegistryText(kSourceKey, L"DSName", installed, view);
    ASSERT_NE(module, nullptr) << "cannot load " << Narrow(path);
    EXPECT_EQ(result, TWRC_SUCCESS);
    EXPECT_STREQ(identity.ProductName, "Installed Source Check");
}

// A host of today, through the TWAIN 2 manager (the tests' TWAINDSM.DLL in the system folder):
// its scan finds the source where the package put it, and the source opens and keeps the
// manager's entry.
TEST_F(InstalledSource, ATwain2HostFindsAndOpensIt) {
    const bool self64 = sizeof(void*) == 8;
    if (self64 && !Is64BitPackage()) GTEST_SKIP() << "the x86 package has no 64-bit source";
    const std::wstring path = WindowsFolder() + (self64 ? L"\\twain_64" : L"\\twain_32") + L"\\Orvanta\\camtwsrc.ds";
    TwainHost host(ManagerKind::TwainDsm);
    ASSERT_TRUE(host.OpenManager()) << "TWAINDSM.DLL is not in the system folder";
    ASSERT_EQ(host.OpenSource("qvictwn2.ds"), TWRC_SUCCESS);
    wchar_t loaded[MAX_PATH] = {};
    // The module is looked up by its bare name and its full path compared, which shows which copy
    // was loaded. If no such module is loaded, the handle is null and the call gives the test
    // program's own path, so the comparison fails.
    GetModuleFileNameW(GetModuleHandleW(L"camtwsrc.ds"), loaded, MAX_PATH);
    EXPECT_EQ(_wcsicmp(loaded, path.c_str()), 0) << Narrow(loaded);
    EXPECT_STREQ(host.SourceIdentity().ProductName, "Orvanta PC Camera");
    TW_ENTRYPOINT entry = {};
    entry.Size = sizeof entry;
    EXPECT_EQ(host.Call(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry), TWRC_SUCCESS) << "no DAT_ENTRYPOINT reached it";
    EXPECT_EQ(host.CloseSource(), TWRC_SUCCESS);
}

// Opens the file itself, because the Windows profile functions would follow the mapping and answer
// from the registry. A missing file gives an empty text, in which no section is found.
std::string WinIniText() {
    std::string text;
    HANDLE file = CreateFileW((WindowsFolder() + L"\\win.ini").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    return text;
}

// Started from its install folder as the shortcut starts it: the moving picture of the simulated
// camera, and settings written to the user's registry through the mapping, not to win.ini.
TEST_F(InstalledProgram, ShowsTheMovingPictureAndKeepsSettingsInTheUsersRegistry) {
    // Clears what an earlier run saved, so that the value read at the end can only come from this
    // one. The key may well be absent, so the result is not checked.
    RegDeleteKeyW(HKEY_CURRENT_USER, kUserSettingsKey);
    ASSERT_EQ(WinIniText().find("[vcapset]"), std::string::npos) << "the prefix's win.ini holds settings already";

    ProgramRunner program;
    char path[MAX_PATH * 2] = {};
    // StartFile takes a narrow path, so the folder is converted to the ANSI code page. The buffer
    // has two bytes for each character, as double-byte code pages need.
    WideCharToMultiByte(CP_ACP, 0, (InstallFolder() + L"\\OrvantaCam.exe").c_str(), -1, path, sizeof path, nullptr,
                        nullptr);
    ASSERT_TRUE(program.StartFile(path)) << path;
    HWND main = program.WaitForWindow("OrvantaCam", 20000);
    ASSERT_NE(main, nullptr) << "no main window titled OrvantaCam";
    Sleep(1500);
    POINT origin = {0, 0};
    ClientToScreen(main, &origin);
    // The top left 320 by 240 pixels of the client area in screen coordinates. A client origin at
    // (100, 80) gives the rectangle from (100, 80) to (420, 320).
    RECT picture = {origin.x, origin.y, origin.x + 320, origin.y + 240};
    const auto first = CaptureScreenRect(picture);
    Sleep(400);
    const auto second = CaptureScreenRect(picture);
    const std::string name = "installed_program_" + Narrow(Environment(L"ORVANTA_PACKAGE_ARCH", L"x64")) +
                             Narrow(Environment(L"ORVANTA_SCREENSHOT_SUFFIX"));
    EXPECT_FALSE(SaveScreenshot(main, name).empty());
    // Needed beside the comparison below: a failed first capture would differ from a good second
    // one and look like movement.
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second) << "the picture does not move";

    // The program is asked to close and must end by itself with code 0. The settings are read only
    // after it has gone, so whatever it writes while closing is in place.
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD exitCode = 99;
    ASSERT_TRUE(program.WaitForExit(15000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kUserSettingsKey, L"WantPreview", 0), L"1");
    EXPECT_EQ(WinIniText().find("[vcapset]"), std::string::npos);
}

bool Is64BitWindows() {
    // A 64-bit process runs only on 64-bit Windows. A 32-bit one asks whether it runs under WOW64,
    // and a failed call counts as no.
    if (sizeof(void*) == 8) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Installing the x86 package on 64-bit Windows as a person would, with the installer's basic
// interface: one box names the package to use instead, and the installer ends with a failure.
TEST_F(RefusedPackage, On64BitWindowsItNamesTheX64Package) {
    ASSERT_TRUE(Is64BitWindows()) << "this check is for 64-bit Windows";
    const std::string package = Narrow(Environment(L"ORVANTA_PACKAGE"));
    ASSERT_FALSE(package.empty()) << "ORVANTA_PACKAGE names the x86 package";
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    ProgramRunner installer;
    // The package path is quoted because it may hold spaces, and /qb selects the basic interface,
    // which still shows message boxes.
    ASSERT_TRUE(installer.StartFile(std::string(system) + "\\msiexec.exe", "/i \"" + package + "\" /qb"));
    // The watcher needs the process id, so it is made after the start, and before the wait, since
    // the installer stands still until its box is answered. The handler saves a picture of each
    // box and answers OK.
    DialogWatcher watcher(installer.ProcessId(), [](HWND box, const SeenDialog&) {
        SaveScreenshot(box, "installer_refused_x86_on_64bit_windows");
        return IDOK;
    });
    DWORD exitCode = 0;
    ASSERT_TRUE(installer.WaitForExit(120000, &exitCode)) << "the installer did not end";
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    std::wstring said;
    // The texts of all the boxes are joined, one to a line, so the checks below don't depend on
    // which box or control holds the words. Version 1.2.3 has to appear as
    // OrvantaCam-1.2.3-x64.msi.
    for (const auto& box : watcher.Seen())
        for (const auto& text : box.Texts) said += text + L"\n";
    ASSERT_FALSE(said.empty()) << "the installer showed no box";
    EXPECT_NE(said.find(L"for 32-bit Windows"), std::wstring::npos) << Narrow(said);
    EXPECT_NE(said.find(L"OrvantaCam-" + Version() + L"-x64.msi"), std::wstring::npos) << Narrow(said);
}

TEST_F(RemovedPackage, NoFileFolderShortcutOrValueOfOursRemains) {
    for (const auto& file : PackageFiles()) EXPECT_FALSE(Exists(file.Path)) << Narrow(file.Path);
    // When the script says that the user's own files are in the install folder, the folder may
    // stay, and only the package's files have to be gone.
    if (Environment(L"ORVANTA_USER_FILES_IN_INSTALL_FOLDER").empty()) {
        EXPECT_FALSE(Exists(InstallFolder())) << Narrow(InstallFolder());
        if (Environment(L"ORVANTA_INSTALL_DIR").empty()) {
            EXPECT_FALSE(Exists(InstallFolder().substr(0, InstallFolder().find_last_of(L'\\'))));
        }
    }
    if (Is64BitPackage()) {
        EXPECT_FALSE(Exists(WindowsFolder() + L"\\twain_64\\Orvanta"));
    }
    for (const auto& path : ShortcutPaths()) EXPECT_FALSE(Exists(path)) << Narrow(path);
    // Both views are checked for either package, so a value left in the view that an x86 package
    // is not expected to write would be found too.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        SCOPED_TRACE(ViewName(view));
        for (const wchar_t* name : {L"DSName", L"DeviceName", L"OEM"})
            EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kSourceKey, name, view), L"<absent>");
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kMappingKey, L"vcapset", view), L"<absent>");
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvanta\\OrvantaCam", L"InstallDir", view), L"<absent>");
        EXPECT_TRUE(AddRemoveEntries(view).empty());
    }
}

}  // namespace
