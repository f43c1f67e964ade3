#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The WAV encodings sox and the ffmpeg tool write here, shared by the device
// test and the played-length benchmark so that both measure the same rows.
struct Encoding {
    const char* name;
    bool byFfmpeg;         // made by the ffmpeg tool, else by sox
    const char* options;   // output options (ffmpeg's name the container)
    int blockFrames;       // frames per coded block
    bool factIsLength;     // the fact chunk counts the sound, not the padding
};

const std::vector<Encoding>& EncodingsMadeHere();

// The command that encodes source into out.
std::string EncodeCommand(const Encoding& e, const std::string& source, const std::string& out);

// Runs a shell command with its output discarded; true when it exited 0.
bool RunQuiet(const std::string& command);

// The rate and the fact chunk's count (-1: none) of a RIFF, RF64 or Wave64 file.
struct WavFacts {
    uint32_t rateHz = 0;
    int64_t fact = -1;
};
WavFacts ReadWavFacts(const std::string& path);

// What the ffmpeg tool decodes from the file's first sound stream, mono.
bool FfmpegDecode(const std::string& path, std::vector<float>* samples);
