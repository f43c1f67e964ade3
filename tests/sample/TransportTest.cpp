/*
 * Drives CWaveSample's play, stop, pause-or-continue and close operations against a recorder of
 * device command strings. For each starting state it checks the commands sent, the returned value,
 * the open and playing flags, the message boxes shown and the notify window. Failures are injected
 * by entering a command's exact text in the recorder's failure map with an error code, so the
 * expected strings below must match what the sample sends character for character. SetUp writes a
 * mono 16-bit file under a directory and name containing spaces and gives the fixture a window,
 * which TearDown destroys.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/CWnd.h"
#include "platform/winapi/DriveMap.h"
#include "sample/WaveSample.h"
#include "support/RecordingMci.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

namespace {

// The path carries its spaces unquoted; every command here addresses the device by the alias
// sample.
const std::string kOpen = "open waveaudio!c:\\My Samples\\kick 01.wav alias sample";
const std::string kPlayFromStart = "play sample from 0 notify";
const std::string kPlay = "play sample notify";
const std::string kStop = "stop sample";
const std::string kClose = "close sample";

enum class Op { kPlayFromStart, kStop, kPauseOrContinue, kClose };

// Gives the library's message for an error code, so the expected box text follows whatever wording
// it has.
std::string ErrorText(MCIERROR code)
{
    char buf[256] = "";
    mciGetErrorStringA(code, buf, sizeof buf);
    return buf;
}

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.MakeDir("My Samples");
        tree.WriteFile("My Samples/kick 01.wav", CanonicalWav(44100, 16, 1, 100));
        drives.Install({{'c', tree.Root()}});
        // This window's handle is what play commands must carry as their notify callback.
        window.Attach(CreateWindowModel("dialog", "", 0, 0, nullptr, RECT{}));
    }
    void TearDown() override { DestroyWindow(window.m_hWnd); }

    std::unique_ptr<CWaveSample> NewSample()
    {
        return std::make_unique<CWaveSample>(CString("c:\\My Samples\\kick 01.wav"));
    }

    TempTree tree;
    ScopedDriveMap drives;
    RecordingMci mci;
    RecordingMessageBoxes boxes;
    CWnd window;
};

}   // namespace

TEST_F(TransportTest, EachOperationSendsItsCommandsAndChangesFlagsOnlyOnSuccess)
{
    // A row holds the starting open and playing flags, the operation, the commands that fail, the
    // commands expected, the flags after, the return value and the number of boxes. For example,
    // {1, 1, kStop, {kStop}, ...} expects the stop to be sent and fail, the sample to stay open
    // and playing, 0 returned and one box. A closed sample opens first for every operation but
    // Close, and Close on a closed sample sends nothing.
    struct Row {
        bool open, playing;
        Op op;
        std::vector<std::string> failing;
        std::vector<std::string> sent;
        bool openAfter, playingAfter;
        int result;
        size_t boxes;
    } rows[] = {
        {0, 0, Op::kPlayFromStart, {}, {kOpen, kPlayFromStart}, 1, 1, 1, 0},
        // one failure, one box: the play that follows a failed open fails unseen
        {0, 0, Op::kPlayFromStart, {kOpen, kPlayFromStart}, {kOpen, kPlayFromStart}, 0, 0, 0, 1},
        {0, 0, Op::kPlayFromStart, {kPlayFromStart}, {kOpen, kPlayFromStart}, 1, 0, 0, 1},
        {0, 0, Op::kStop, {}, {kOpen}, 1, 0, 1, 0},
        {0, 0, Op::kStop, {kOpen}, {kOpen}, 0, 0, 1, 1},
        {0, 0, Op::kPauseOrContinue, {}, {kOpen, kPlay}, 1, 1, 1, 0},
        {0, 0, Op::kPauseOrContinue, {kOpen, kPlay}, {kOpen, kPlay}, 0, 0, 0, 1},
        {0, 0, Op::kClose, {}, {}, 0, 0, 1, 0},
        {0, 1, Op::kClose, {}, {}, 0, 1, 1, 0},
        {1, 0, Op::kPlayFromStart, {}, {kPlayFromStart}, 1, 1, 1, 0},
        {1, 0, Op::kPlayFromStart, {kPlayFromStart}, {kPlayFromStart}, 1, 0, 0, 1},
        {1, 0, Op::kStop, {}, {}, 1, 0, 1, 0},
        {1, 0, Op::kPauseOrContinue, {}, {kPlay}, 1, 1, 1, 0},
        {1, 0, Op::kPauseOrContinue, {kPlay}, {kPlay}, 1, 0, 0, 1},
        {1, 1, Op::kPlayFromStart, {}, {kPlayFromStart}, 1, 1, 1, 0},
        {1, 1, Op::kPlayFromStart, {kPlayFromStart}, {kPlayFromStart}, 1, 1, 0, 1},
        {1, 1, Op::kStop, {}, {kStop}, 1, 0, 1, 0},
        {1, 1, Op::kStop, {kStop}, {kStop}, 1, 1, 0, 1},
        {1, 1, Op::kPauseOrContinue, {}, {kStop}, 1, 0, 1, 0},
        {1, 1, Op::kPauseOrContinue, {kStop}, {kStop}, 1, 1, 0, 1},
        {1, 1, Op::kClose, {}, {kClose}, 0, 1, 1, 0},
        {1, 1, Op::kClose, {kClose}, {kClose}, 1, 1, 0, 1},
        {1, 0, Op::kClose, {}, {kClose}, 0, 0, 1, 0},
        // after a failed stop and a successful close
        {0, 1, Op::kStop, {}, {kOpen, kStop}, 1, 0, 1, 0},
        {0, 1, Op::kPauseOrContinue, {}, {kOpen, kStop}, 1, 0, 1, 0},
        {0, 1, Op::kPlayFromStart, {}, {kOpen, kPlayFromStart}, 1, 1, 1, 0},
        {0, 1, Op::kStop, {kOpen, kStop}, {kOpen, kStop}, 0, 1, 0, 1},
        {0, 1, Op::kPauseOrContinue, {kOpen, kStop}, {kOpen, kStop}, 0, 1, 0, 1},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE("row " + std::to_string(++n));
        auto s = NewSample();
        // The flags are set directly, so reaching the row's state costs no commands.
        s->m_bOpen = r.open;
        s->m_bPlaying = r.playing;
        // Clearing after construction keeps only the operation's own commands and boxes.
        mci.sent.clear();
        mci.failures.clear();
        boxes.shown.clear();
        // Every listed command fails with the same code; this table checks only whether a failure
        // is shown, not its text.
        for (const std::string& f : r.failing)
            mci.failures[f] = MCIERR_DEVICE_NOT_READY;

        int result = 0;
        switch (r.op) {
        case Op::kPlayFromStart: result = s->PlayFromStart(&window); break;
        case Op::kStop: result = s->Stop(); break;
        case Op::kPauseOrContinue: result = s->PauseOrContinue(&window); break;
        case Op::kClose: result = s->CloseDevice(); break;
        }

        EXPECT_EQ(mci.Commands(), r.sent);
        EXPECT_EQ(result, r.result);
        // !! turns the BOOL flags into bool for comparison with the row.
        EXPECT_EQ(!!s->m_bOpen, r.openAfter);
        EXPECT_EQ(!!s->m_bPlaying, r.playingAfter);
        EXPECT_EQ(boxes.shown.size(), r.boxes);
        for (const RecordingMci::Sent& sent : mci.sent) {
            // rfind at position 0 tests for the prefix: play commands carry the window as
            // callback, all others none.
            bool plays = sent.command.rfind("play", 0) == 0;
            EXPECT_EQ(sent.callback, plays ? window.m_hWnd : nullptr) << sent.command;
        }
        // Let the destructor run against a device that no longer fails.
        mci.failures.clear();
        // Resetting here runs the destructor inside the row, before the next row clears the log.
        s.reset();
    }
}

TEST_F(TransportTest, MessagesAreTheErrorTextAndTheOpenFailureNamesTheFile)
{
    // Two different codes show which failure the single box reports.
    mci.failures[kOpen] = MCIERR_FILE_NOT_FOUND;
    mci.failures[kPlayFromStart] = MCIERR_INVALID_DEVICE_NAME;
    auto s = NewSample();
    EXPECT_EQ(s->PlayFromStart(nullptr), 0);
    // The open's box names the file and the cause; the play that could only
    // fail after it adds none.
    EXPECT_EQ(boxes.shown,
              (std::vector<std::string>{"c:\\My Samples\\kick 01.wav\n\r" + ErrorText(MCIERR_FILE_NOT_FOUND)}));
    ASSERT_EQ(boxes.captions.size(), 1u);
    EXPECT_EQ(boxes.captions[0], ProgramFileName());
    EXPECT_EQ(boxes.types[0], static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    // sent[0] is the open and sent[1] the play; a null window means no callback.
    EXPECT_EQ(mci.sent[1].callback, nullptr);   // no window given, none sent

    // Only the open still fails, and a sample marked open sends no open, so the play succeeds and
    // returns 1.
    mci.failures.clear();
    mci.failures[kOpen] = MCIERR_FILE_NOT_FOUND;
    s->m_bOpen = TRUE;   // an open device's play failure is news
    EXPECT_EQ(s->PlayFromStart(nullptr), 1);
    // A play failure on an open device shows the bare error text, without the file name that the
    // open's box carries.
    mci.failures[kPlayFromStart] = MCIERR_HARDWARE;
    boxes.shown.clear();
    EXPECT_EQ(s->PlayFromStart(nullptr), 0);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{ErrorText(MCIERR_HARDWARE)}));
    mci.failures.clear();
}

TEST_F(TransportTest, SuccessivePausesAlternateAndAFailedOneIsRepeated)
{
    auto s = NewSample();
    // Starting play leaves the sample playing, so the first pause sends stop and the second sends
    // play.
    s->PlayFromStart(&window);
    mci.sent.clear();
    s->PauseOrContinue(&window);
    s->PauseOrContinue(&window);
    mci.failures[kStop] = MCIERR_DEVICE_NOT_READY;
    // The failed stop leaves the sample playing, so the next pause sends stop again instead of
    // play.
    s->PauseOrContinue(&window);
    mci.failures.clear();
    s->PauseOrContinue(&window);
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{kStop, kPlay, kStop, kStop}));
}

TEST_F(TransportTest, TheDestructorStopsAndClosesInOrder)
{
    // A sample not yet open is opened first, and one marked playing is stopped; then the device is
    // closed. When that open fails, no close follows and no failure, not even the stop's, is
    // shown. A failed stop or close shows one box, and a failed stop still lets the close go out.
    struct Case {
        const char* what;
        bool open, playing;
        std::vector<std::string> failing;
        std::vector<std::string> sent;
        size_t boxes;
    } cases[] = {
        {"never opened", 0, 0, {}, {kOpen, kClose}, 0},
        // the program's own open, not the user's: its failure is not shown
        {"open fails", 0, 0, {kOpen}, {kOpen}, 0},
        {"open fails, marked playing", 0, 1, {kOpen, kStop}, {kOpen, kStop}, 0},
        {"close fails", 1, 0, {kClose}, {kClose}, 1},
        {"playing", 1, 1, {}, {kStop, kClose}, 0},
        {"stopped", 1, 0, {}, {kClose}, 0},
        {"stop fails", 1, 1, {kStop}, {kStop, kClose}, 1},
    };
    for (const Case& c : cases) {
        auto s = NewSample();
        s->m_bOpen = c.open;
        s->m_bPlaying = c.playing;
        mci.sent.clear();
        boxes.shown.clear();
        mci.failures.clear();
        for (const std::string& f : c.failing)
            mci.failures[f] = MCIERR_HARDWARE;
        // Destroying the sample runs the destructor under this case's failures.
        s.reset();
        EXPECT_EQ(mci.Commands(), c.sent) << c.what;
        EXPECT_EQ(boxes.shown.size(), c.boxes) << c.what;
    }
    mci.failures.clear();
}

TEST_F(TransportTest, AFileThatCannotBeOpenedIsNamedInTheDevicesOpen)
{
    {
        // The probe finds nothing, but the path is kept, so the destructor's open names the
        // missing file.
        CWaveSample s{CString("c:\\missing.wav")};
        EXPECT_EQ(s.m_strPath, "c:\\missing.wav");
    }
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"open waveaudio!c:\\missing.wav alias sample", kClose}));
}
