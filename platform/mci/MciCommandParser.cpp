/*
 * Splits a command string into words and fills an MciCommand without touching any device. The
 * first blank-separated word is the verb. For open, the rest is kept as one text for ParseOpen,
 * because a file name may hold blanks; every other verb reads its alias and keywords word by word.
 * The result is built in a local and copied to *out only on success, so a failed parse leaves the
 * caller's command as it was.
 */
#include "platform/mci/MciCommandParser.h"

#include <cctype>
#include <vector>

namespace {

// Only space, tab, CR and LF count as blanks; other control characters stay inside words.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> SplitBlanks(const std::string& s)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        size_t start = i;
        while (i < s.size() && !IsBlank(s[i]))
            ++i;
        if (i > start)
            words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Allowing ten digits at most keeps v within uint64_t during the loop, so the range check
// afterwards is exact: "4294967295" passes, while "4294967296", an empty word or a sign fails.
bool ParseMs(const std::string& word, uint64_t* ms)
{
    if (word.empty() || word.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > MciCommandParser::kMaxFromMs)
        return false;
    *ms = v;
    return true;
}

// "open waveaudio!<file> alias <name>": the file may hold blanks and even the
// word alias, so it ends at the last " alias ".
MCIERROR ParseOpen(const std::string& rest, MciCommand* cmd)
{
    if (rest.empty())
        return MCIERR_MISSING_DEVICE_NAME;
    const std::string lower = Lower(rest);
    static const std::string kAlias = " alias ";
    std::string element, aliasPart;
    bool hasAlias = true;
    // rfind on the lowered copy gives an index that is also valid in rest, since tolower keeps the
    // length. For "waveaudio!C:\a alias b.wav alias snd" the file is "C:\a alias b.wav" and the
    // alias is "snd".
    size_t at = lower.rfind(kAlias);
    if (at != std::string::npos) {
        element = rest.substr(0, at);
        aliasPart = rest.substr(at + kAlias.size());
    } else if (lower.size() >= kAlias.size() - 1 &&
               lower.compare(lower.size() - (kAlias.size() - 1), kAlias.size() - 1, " alias") == 0) {
        // A text ending in " alias" with no name after it still counts as having the keyword, so
        // it fails later as a missing alias rather than being read as part of the file name.
        element = rest.substr(0, rest.size() - (kAlias.size() - 1));
    } else {
        element = rest;
        hasAlias = false;
    }

    size_t bang = element.find('!');
    // With no "!", the whole element is the type, so "waveaudio" alone passes the type check and
    // then fails for lacking a file.
    std::string type = Lower(element.substr(0, bang));
    while (!type.empty() && IsBlank(type.back()))
        type.pop_back();
    if (type != "waveaudio")
        return MCIERR_CANNOT_LOAD_DRIVER;
    if (bang == std::string::npos || bang + 1 == element.size())
        return MCIERR_FILENAME_REQUIRED;
    cmd->file = element.substr(bang + 1);

    if (!hasAlias)
        return MCIERR_MISSING_PARAMETER;
    std::vector<std::string> words = SplitBlanks(aliasPart);
    if (words.empty())
        return MCIERR_MISSING_PARAMETER;
    if (words.size() > 1)
        return MCIERR_UNRECOGNIZED_KEYWORD;
    cmd->alias = words[0];
    return 0;
}

}   // namespace

MCIERROR MciCommandParser::Parse(const std::string& text, MciCommand* out)
{
    MciCommand cmd;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    size_t verbEnd = i;
    while (verbEnd < text.size() && !IsBlank(text[verbEnd]))
        ++verbEnd;
    if (verbEnd == i)
        return MCIERR_MISSING_COMMAND_STRING;
    const std::string verb = Lower(text.substr(i, verbEnd - i));

    if (verb == "open") {
        size_t restStart = verbEnd;
        while (restStart < text.size() && IsBlank(text[restStart]))
            ++restStart;
        std::string rest = text.substr(restStart);
        // Only trailing CR and LF are cut here; trailing spaces after the alias are dropped later
        // by SplitBlanks.
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
            rest.pop_back();
        cmd.verb = MciCommand::Verb::Open;
        MCIERROR err = ParseOpen(rest, &cmd);
        if (err)
            return err;
        *out = cmd;
        return 0;
    }

    if (verb == "play")
        cmd.verb = MciCommand::Verb::Play;
    else if (verb == "stop")
        cmd.verb = MciCommand::Verb::Stop;
    else if (verb == "pause")
        cmd.verb = MciCommand::Verb::Pause;
    else if (verb == "resume")
        cmd.verb = MciCommand::Verb::Resume;
    else if (verb == "close")
        cmd.verb = MciCommand::Verb::Close;
    else if (verb == "status")
        cmd.verb = MciCommand::Verb::Status;
    else
        return MCIERR_UNRECOGNIZED_COMMAND;

    // For these verbs the first word after the verb is always the alias, so "play notify" takes
    // notify as the alias.
    std::vector<std::string> words = SplitBlanks(text.substr(verbEnd));
    if (words.empty())
        return MCIERR_MISSING_DEVICE_NAME;
    cmd.alias = words[0];

    // Status takes exactly one item word after the alias; notify is not accepted here.
    if (cmd.verb == MciCommand::Verb::Status) {
        if (words.size() < 2)
            return MCIERR_MISSING_PARAMETER;
        const std::string item = Lower(words[1]);
        if (item == "mode")
            cmd.item = MciCommand::StatusItem::Mode;
        else if (item == "position")
            cmd.item = MciCommand::StatusItem::Position;
        else if (item == "length")
            cmd.item = MciCommand::StatusItem::Length;
        else
            return MCIERR_UNRECOGNIZED_KEYWORD;
        if (words.size() > 2)
            return MCIERR_UNRECOGNIZED_KEYWORD;
        *out = cmd;
        return 0;
    }

    // Keywords may come in any order and may repeat. Every verb takes notify, but only play takes
    // from: its value word is consumed with ++w, and a later from overwrites an earlier one.
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string word = Lower(words[w]);
        if (word == "notify") {
            cmd.notify = true;
        } else if (word == "from" && cmd.verb == MciCommand::Verb::Play) {
            if (w + 1 >= words.size())
                return MCIERR_MISSING_PARAMETER;
            if (!ParseMs(words[++w], &cmd.fromMs))
                return MCIERR_BAD_INTEGER;
            cmd.hasFrom = true;
        } else {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
    }
    *out = cmd;
    return 0;
}
