// The companion channel against a window of class "SNOWPEA" and a device table
// "MyFileMappingObject" made by the test: marks, messages, the worker thread, and tables
// that are empty, hostile or missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/twain/source_camera_fixture.h"
#include "tests/support/message_pump.h"

namespace {

// Exercises the manager's companion channel from the other side: each test sets up a window and a
// shared table, opens the channel on the first camera and reads back what changed. Opening writes
// 0xFFFF into the flag of each counted entry that holds the camera's name and sends message 0x8002
// with 1; closing clears the flags and sends it with 2. Table bytes are compared as whole
// snapshots, so a stray write shows up too. The table has to exist before the channel is opened,
// and the manager has to go before window and table do.
constexpr size_t kTableBytes = 4096;

// Works in place on the by-value copy, passing the length explicitly. A name without lower-case
// letters comes back unchanged, so a caller relying on a difference has to check for one.
std::wstring Upper(std::wstring text) {
    CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

struct Notice {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};
// Global because a window procedure is a plain function without a fixture to write to. SetUp
// empties it, so indexes count from the start of the current test.
std::vector<Notice> g_notices;

LRESULT CALLBACK CompanionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_APP is 0x8000, so the channel's 0x8002 is recorded, while creation, destruction and other
    // system messages go on to the default procedure.
    if (message >= WM_APP) {
        g_notices.push_back({message, wParam, lParam});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The companion's side: its window and its table, both made here.
class CompanionTest : public SourceCameraTest {
protected:
    // Leaves a manager with camera 0 open and its device name in name_, the string the tables must
    // contain for an entry to be marked.
    void SetUp() override {
        SourceCameraTest::SetUp();
        g_notices.clear();
        ASSERT_EQ(Match({SimCamera()}), 1);
        ASSERT_TRUE(manager_->OpenCamera(0));
        name_ = manager_->OpenedDeviceName();
        ASSERT_FALSE(name_.empty());
    }
    void TearDown() override {
        manager_.reset();  // closes the channel while window and table still exist
        if (view_) UnmapViewOfFile(view_);
        if (mapping_) CloseHandle(mapping_);
        if (window_companion_) DestroyWindow(window_companion_);
        SourceCameraTest::TearDown();
    }

    void CreateCompanionWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = CompanionWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SNOWPEA";
        // The result is ignored on purpose: the class stays registered for the life of the
        // process, so a later test's registration fails while its CreateWindowExW still finds the
        // class.
        RegisterClassW(&wc);
        window_companion_ = CreateWindowExW(0, L"SNOWPEA", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_companion_, nullptr);
    }
    // A table listing these names with this count (the listed number by default).
    void CreateTable(const std::vector<std::wstring>& names, long count = -1) {
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTableBytes,
                                      L"MyFileMappingObject");
        ASSERT_NE(mapping_, nullptr);
        view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kTableBytes));
        ASSERT_NE(view_, nullptr);
        std::memset(view_, 0, kTableBytes);
        // An entry is 260 bytes: 256 for up to 128 characters, then a 4-byte flag. Fifteen entries
        // fill 15 * 260 = 3900 bytes, up to the count. A name of 128 characters or more is cut to
        // 256 bytes and gets no terminating zero; shorter ones end in the zeros of the memset.
        for (size_t i = 0; i < names.size() && i < 15; ++i)
            std::memcpy(view_ + 260 * i, names[i].c_str(), std::min<size_t>(names[i].size() * 2, 256));
        // The count may disagree with the list: two names with count 0 make a table whose entries
        // lie past its end. A negative count selects the real number of names.
        const uint32_t n = count < 0 ? static_cast<uint32_t>(names.size()) : static_cast<uint32_t>(count);
        std::memcpy(view_ + 3900, &n, 4);
        // The 192 bytes behind the count get a non-zero pattern, so that even zeros written there
        // would show up in a snapshot comparison.
        for (size_t at = 3904; at < kTableBytes; ++at) view_[at] = 0xC3;
    }
    // Copies the flag out of the byte view. Entry 14 is the last one: its flag lies at 260 * 14 +
    // 256 = 3896, directly before the count at 3900.
    uint32_t Flag(size_t entry) const {
        uint32_t v;
        std::memcpy(&v, view_ + 260 * entry + 256, 4);
        return v;
    }
    std::vector<uint8_t> Table() const { return std::vector<uint8_t>(view_, view_ + kTableBytes); }
    // Messages waiting in the queue reach the window procedure when this thread pumps, hence the
    // pump before the copy. The result holds everything since SetUp, so after a close the list has
    // two elements, not one.
    std::vector<Notice> Notices() {
        PumpMessages(50);
        return g_notices;
    }

    std::wstring name_;
    HWND window_companion_ = nullptr;
    HANDLE mapping_ = nullptr;
    uint8_t* view_ = nullptr;
};

TEST_F(CompanionTest, OpenMarksAndTellsCloseClearsAndTells) {
    CreateCompanionWindow();
    CreateTable({L"another camera", name_, L"x", name_});
    const std::vector<uint8_t> before = Table();
    HWND dialog = PreviewWindow();
    ASSERT_EQ(manager_->OpenCompanionChannel(dialog, 2024), S_OK);
    EXPECT_TRUE(manager_->CompanionChannelOpen());
    EXPECT_EQ(manager_->CompanionWindow(), window_companion_);
    EXPECT_EQ(Flag(0), 0u);
    EXPECT_EQ(Flag(1), 0xFFFFu);
    EXPECT_EQ(Flag(2), 0u);
    EXPECT_EQ(Flag(3), 0xFFFFu) << "a name listed twice is marked twice";
    EXPECT_EQ(manager_->CurrentCamera()->NotifyWindow, dialog);
    EXPECT_EQ(manager_->CurrentCamera()->NotifyMessage, 2024u);
    std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Message, 0x8002u);
    EXPECT_EQ(notices[0].WParam, 1u);
    EXPECT_EQ(notices[0].LParam, 0);

    // The worker only waits for its stop event; closing ends it.
    HANDLE worker = nullptr;
    // A handle of the test's own keeps the thread object usable after the manager has closed the
    // channel, so its end and exit code can still be read.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), manager_->CompanionThread(), GetCurrentProcess(), &worker,
                                SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0));
    EXPECT_EQ(WaitForSingleObject(worker, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(manager_->CloseCompanionChannel(), S_OK);
    EXPECT_FALSE(manager_->CompanionChannelOpen());
    EXPECT_EQ(WaitForSingleObject(worker, 2000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(worker, &exitCode);
    EXPECT_EQ(exitCode, 1u);
    CloseHandle(worker);
    EXPECT_EQ(Table(), before) << "closing clears the marks and changes nothing else";
    notices = Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].Message, 0x8002u);
    EXPECT_EQ(notices[1].WParam, 2u);
    // Answers S_OK again but sends nothing: the notice count below stays at 2.
    EXPECT_EQ(manager_->CloseCompanionChannel(), S_OK) << "closing a closed channel";
    EXPECT_EQ(Notices().size(), 2u);
}

// True once the thread has used no processor time for 100 ms (it waits), false on timeout.
bool WaitUntilIdle(HANDLE thread, DWORD timeoutMs) {
    // Adds kernel and user time as 64-bit numbers. The high half is widened before the shift,
    // since shifting a 32-bit value by 32 would be undefined. A failed query gives ~0, which the
    // loop refuses to take for an idle thread even twice in a row.
    auto used = [thread] {
        FILETIME created, exited, kernel, user;
        if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return ~0ull;
        return (static_cast<ULONGLONG>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
               (static_cast<ULONGLONG>(user.dwHighDateTime) << 32 | user.dwLowDateTime);
    };
    const DWORD start = GetTickCount();
    ULONGLONG before = used();
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 still
    // gives 32 ms.
    while (GetTickCount() - start < timeoutMs) {
        Sleep(100);
        const ULONGLONG now = used();
        if (now == before && now != ~0ull) return true;
        before = now;
    }
    return false;
}

// The module may be unloaded as soon as the dialog is gone, so closing returns only when the
// worker has ended, however late it gets to run: here it is held for 400 ms.
TEST_F(CompanionTest, ClosingReturnsOnlyWhenTheWorkerHasEnded) {
    CreateTable({name_});
    ASSERT_EQ(manager_->OpenCompanionChannel(PreviewWindow(), 2024), S_OK);
    HANDLE worker = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), manager_->CompanionThread(), GetCurrentProcess(), &worker,
                                SYNCHRONIZE | THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, 0));
    // The worker is held only once it is idle in its wait: held halfway through its start it
    // could keep a lock of the loader or the heap that this thread needs. And the thread that
    // lets it go is started before it is held, for the same reason.
    ASSERT_TRUE(WaitUntilIdle(worker, 10000)) << "the worker never settled";
    // Manual reset and initially unset: the helper thread starts, blocks here, and begins its 400
    // ms when the suspension has been tried.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread resume([worker, go] {
        WaitForSingleObject(go, INFINITE);
        Sleep(400);
        ResumeThread(worker);
    });
    const DWORD suspended = SuspendThread(worker);
    SetEvent(go);
    // Joined before the assertion can leave the test, because destroying a joinable std::thread
    // ends the process. The event is already set, so the join returns.
    if (suspended == static_cast<DWORD>(-1)) resume.join();
    ASSERT_NE(suspended, static_cast<DWORD>(-1));
    EXPECT_EQ(manager_->CloseCompanionChannel(), S_OK);
    // A timeout of 0 asks for the state at this very moment. A close that merely signalled the
    // worker would return while it is still suspended and fail here.
    EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << "the worker still runs after closing";
    resume.join();
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(worker, &exitCode);
    EXPECT_EQ(exitCode, 1u);
    CloseHandle(worker);
    CloseHandle(go);
    EXPECT_EQ(Flag(0), 0u);
}

TEST_F(CompanionTest, OpeningTwiceAnswersSFalseAndCreatesNothing) {
    CreateCompanionWindow();
    CreateTable({name_});
    ASSERT_EQ(manager_->OpenCompanionChannel(PreviewWindow(), 2024), S_OK);
    const HANDLE worker = manager_->CompanionThread();
    // S_FALSE is a success code, so SUCCEEDED cannot tell this from a first opening. The unchanged
    // thread handle and the single notice show that the first channel simply stays.
    EXPECT_EQ(manager_->OpenCompanionChannel(PreviewWindow(), 2024), S_FALSE);
    EXPECT_EQ(manager_->CompanionThread(), worker);
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(CompanionTest, TablesThatMarkNothing) {
    // Precondition of the "another case" row: a name with no lower-case letters would equal its
    // upper-case form and be marked.
    ASSERT_NE(Upper(name_), name_);
    struct Case {
        const char* What;
        std::vector<std::wstring> Names;
        long Count;
    } cases[] = {
        {"no entries", {name_, name_}, 0},
        {"name only past the count", {L"a", name_}, 1},
        {"name in another case", {Upper(name_)}, -1},
        {"name cut short", {name_.substr(0, name_.size() - 1)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        CreateTable(c.Names, c.Count);
        const std::vector<uint8_t> before = Table();
        ASSERT_EQ(manager_->OpenCompanionChannel(PreviewWindow(), 2024), S_OK);
        EXPECT_EQ(Table(), before) << "the table is left untouched";
        EXPECT_EQ(manager_->CloseCompanionChannel(), S_OK);
        EXPECT_EQ(Table(), before);
        // The mapping's name lives until its last handle and view are closed, so each row releases
        // both and the next starts with a fresh object. The null pointers keep TearDown from
        // releasing them again.
        UnmapViewOfFile(view_);
        CloseHandle(mapping_);
        view_ = nullptr;
        mapping_ = nullptr;
    }
}

TEST_F(CompanionTest, AHostileCountAndUnterminatedNamesStayWithinTheTable) {
    // 15 entries of 128 characters without a zero, the camera last, and a count far above 15.
    std::vector<std::wstring> names(14, std::wstring(128, L'q'));
    names.push_back(name_);
    // Positive, so CreateTable writes it as it is. An entry 15 would start at 3900, on the count
    // itself, so a loop trusting the count would leave the entries after the fifteenth.
    CreateTable(names, 0x7FFFFFFF);
    const std::vector<uint8_t> before = Table();
    ASSERT_EQ(manager_->OpenCompanionChannel(PreviewWindow(), 2024), S_OK);
    EXPECT_EQ(Flag(14), 0xFFFFu);
    std::vector<uint8_t> after = Table();
    std::memset(after.data() + 260 * 14 + 256, 0, 4);
    EXPECT_EQ(after, before) << "only the camera's flag changed";
}

TEST_F(CompanionTest, WithoutWindowTheMarkIsWrittenAndNoMessageSent) {
    CreateTable({name_});
    ASSERT_EQ(manager_->OpenCompanionChannel(PreviewWindow(), 2024), S_OK);
    EXPECT_EQ(Flag(0), 0xFFFFu);
    EXPECT_EQ(manager_->CompanionWindow(), nullptr);
    // A window that appears later is not told either.
    CreateCompanionWindow();
    EXPECT_EQ(manager_->CloseCompanionChannel(), S_OK);
    EXPECT_EQ(Flag(0), 0u);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(CompanionTest, WithoutTableNothingIsMarkedOrSent) {
    CreateCompanionWindow();
    EXPECT_FALSE(manager_->MarkDevice(true, name_.c_str()));
    ASSERT_EQ(manager_->OpenCompanionChannel(PreviewWindow(), 2024), S_OK);
    EXPECT_TRUE(manager_->CompanionChannelOpen());
    // Null although the window exists: without a table no companion window is kept, so neither
    // opening nor closing has anyone to tell.
    EXPECT_EQ(manager_->CompanionWindow(), nullptr);
    EXPECT_EQ(manager_->CloseCompanionChannel(), S_OK);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(CompanionTest, WithoutCameraTheChannelStaysClosed) {
    CreateCompanionWindow();
    CreateTable({name_});
    // A second manager with no opened camera; the fixture's own manager takes no part. Opening
    // answers S_OK all the same, so success here does not mean that a channel is open.
    SourceCameraManager withoutCamera;
    EXPECT_EQ(withoutCamera.OpenCompanionChannel(PreviewWindow(), 2024), S_OK);
    EXPECT_FALSE(withoutCamera.CompanionChannelOpen());
    EXPECT_EQ(withoutCamera.CompanionThread(), nullptr);
    EXPECT_EQ(Flag(0), 0u);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(CompanionTest, EndingTheStillImageConnectionClosesTheChannel) {
    CreateCompanionWindow();
    CreateTable({name_});
    ASSERT_EQ(manager_->OpenCompanionChannel(PreviewWindow(), 2024), S_OK);
    ASSERT_EQ(Flag(0), 0xFFFFu);
    // Takes the same path out as an explicit close as far as the companion can see: flag cleared,
    // then the message with 2.
    manager_->CloseStillImageService();
    EXPECT_FALSE(manager_->CompanionChannelOpen());
    EXPECT_EQ(Flag(0), 0u);
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].WParam, 2u);
}

}  // namespace
