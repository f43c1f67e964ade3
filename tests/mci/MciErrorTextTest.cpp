/*
 * Checks mciGetErrorStringA: each code in kCodes yields its own NUL-ended text longer than ten
 * characters, the codes users see carry given words, an unknown code gives FALSE with its number
 * in the text, and short buffers get a cut text ended by NUL.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/mci/Mci.h"

namespace {

// The codes whose texts are checked; a code added here is checked for having a text that differs
// from all the others.
const MCIERROR kCodes[] = {
    MCIERR_INVALID_DEVICE_ID,
    MCIERR_UNRECOGNIZED_KEYWORD,
    MCIERR_UNRECOGNIZED_COMMAND,
    MCIERR_HARDWARE,
    MCIERR_INVALID_DEVICE_NAME,
    MCIERR_OUT_OF_MEMORY,
    MCIERR_DEVICE_OPEN,
    MCIERR_CANNOT_LOAD_DRIVER,
    MCIERR_MISSING_COMMAND_STRING,
    MCIERR_BAD_INTEGER,
    MCIERR_MISSING_PARAMETER,
    MCIERR_UNSUPPORTED_FUNCTION,
    MCIERR_FILE_NOT_FOUND,
    MCIERR_DEVICE_NOT_READY,
    MCIERR_INTERNAL,
    MCIERR_OUTOFRANGE,
    MCIERR_DUPLICATE_ALIAS,
    MCIERR_FILE_READ,
    MCIERR_PARAM_OVERFLOW,
    MCIERR_NO_WINDOW,
    MCIERR_FILENAME_REQUIRED,
    MCIERR_INVALID_FILE,
    MCIERR_DEVICE_NOT_INSTALLED,
    MCIERR_MISSING_DEVICE_NAME,
    MCIERR_WAVE_OUTPUTSUNSUITABLE,
    MCIERR_WAVE_OUTPUTUNSPECIFIED,
};

TEST(MciErrorText, EveryCodeHasATextOfItsOwnThatFitsTheCallersBuffer)
{
    std::set<std::string> seen;
    for (MCIERROR code : kCodes) {
        SCOPED_TRACE(code);
        char text[256];
        // Filling with 'x' means a text not NUL-ended within 256 bytes makes strnlen return 256
        // and fails the next assertion.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(mciGetErrorStringA(code, text, sizeof text), TRUE);
        size_t n = strnlen(text, sizeof text);
        ASSERT_LT(n, sizeof text);
        EXPECT_GT(n, 10u);
        // std::set::insert reports false for a text already seen, so two codes sharing one text
        // fail here.
        EXPECT_TRUE(seen.insert(text).second) << "shared text: " << text;
    }
}

TEST(MciErrorText, TheTextsThatReachTheUserSayWhatHappened)
{
    struct Case {
        MCIERROR code;
        const char* words;
    };
    const Case cases[] = {
        {MCIERR_DEVICE_NOT_INSTALLED, "audio output"}, {MCIERR_INVALID_FILE, "not a waveform-audio file"},
        {MCIERR_FILE_NOT_FOUND, "cannot be found"},    {MCIERR_INVALID_DEVICE_NAME, "No device is open"},
        {MCIERR_DUPLICATE_ALIAS, "already in use"},
    };
    for (const Case& c : cases) {
        char text[256];
        mciGetErrorStringA(c.code, text, sizeof text);
        EXPECT_NE(std::string(text).find(c.words), std::string::npos) << text;
    }
}

TEST(MciErrorText, AnUnknownCodeIsNamedByItsNumber)
{
    char text[256];
    EXPECT_EQ(mciGetErrorStringA(31337, text, sizeof text), FALSE);
    EXPECT_NE(std::string(text).find("31337"), std::string::npos) << text;
}

TEST(MciErrorText, ShortBuffersGetACutTextEndedByNul)
{
    char text[8];
    std::memset(text, 'x', sizeof text);
    // An 8-byte buffer holds 7 characters and the NUL, so the longer text comes back cut to 7.
    mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 7u);
    // With no buffer at all the call returns FALSE; a one-byte buffer gets only the NUL.
    EXPECT_EQ(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, nullptr, 0), FALSE);
    char one[1] = {'x'};
    mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, one, 1);
    EXPECT_EQ(one[0], '\0');
}

}   // namespace
