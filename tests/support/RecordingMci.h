// Stands in for the media-control interface: records every command string
// with its callback window and fails the commands a test names. Installs
// itself for its lifetime.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mci/Mci.h"

class RecordingMci : public MciHandler {
public:
    struct Sent {
        std::string command;
        HWND callback;
    };

    RecordingMci() { m_previous = SetMciHandler(this); }
    ~RecordingMci() override { SetMciHandler(m_previous); }

    MCIERROR SendString(LPCSTR command, LPSTR, UINT, HWND callback) override
    {
        sent.push_back({command, callback});
        auto it = failures.find(command);
        return it == failures.end() ? 0 : it->second;
    }

    std::vector<std::string> Commands() const
    {
        std::vector<std::string> v;
        for (const Sent& s : sent)
            v.push_back(s.command);
        return v;
    }

    std::vector<Sent> sent;
    std::map<std::string, MCIERROR> failures;   // command -> error code

private:
    MciHandler* m_previous = nullptr;
};

// Records message boxes instead of showing them, for its lifetime: a
// display that records the boxes and hands everything else to the display
// behind it (the one current before, or the one given to InstallBehind).
// Every box's caption is to be the program file's name (ProgramFileName),
// its type MB_OK with the exclamation icon.
#include <errno.h>

#include <memory>

#include "platform/framework/Display.h"
#include "platform/framework/NullDisplay.h"

class RecordingMessageBoxes {
public:
    RecordingMessageBoxes()
    {
        m_previous = Current();
        Current() = this;
        m_hadDisplay = DisplayInstalled();
        auto recorder = std::make_unique<Recorder>(this);
        m_recorder = recorder.get();
        m_recorder->inner = InstallDisplay(std::move(recorder));
        if (!m_recorder->inner)
            m_recorder->inner = std::make_unique<NullDisplay>();
    }
    ~RecordingMessageBoxes()
    {
        Current() = m_previous;
        // Gone already when a display was installed over it.
        if (!m_recorder || &TheDisplay() != m_recorder)
            return;
        std::unique_ptr<Display> mine = InstallDisplay(nullptr);
        std::unique_ptr<Display> inner = std::move(m_recorder->inner);
        m_recorder->boxes = nullptr;
        mine.reset();
        InstallDisplay(m_hadDisplay ? std::move(inner) : nullptr);
    }
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    // Puts display behind the recorder, for a fixture whose display is made
    // after its recorder: it gets every call but the boxes.
    void InstallBehind(std::unique_ptr<Display> display)
    {
        m_hadDisplay = true;
        if (m_recorder)
            m_recorder->inner = std::move(display);
        else
            InstallDisplay(std::move(display));
    }

    // The recorder of the innermost live object, or null: the test kit puts a
    // fixture's display behind it.
    static RecordingMessageBoxes*& Current()
    {
        static RecordingMessageBoxes* current = nullptr;
        return current;
    }

    std::vector<std::string> shown;
    std::vector<std::string> captions;
    std::vector<UINT> types;

private:
    struct Recorder : Display {
        explicit Recorder(RecordingMessageBoxes* boxes) : boxes(boxes) {}
        ~Recorder() override
        {
            if (boxes)
                boxes->m_recorder = nullptr;
        }
        bool Open(DisplayHost& host) override { return inner->Open(host); }
        std::string LastError() const override { return inner->LastError(); }
        void CreateViews(HWND dialog) override { inner->CreateViews(dialog); }
        void WaitForEvents(int timeoutMs, std::vector<pollfd>* watch) override
        {
            inner->WaitForEvents(timeoutMs, watch);
        }
        void Wake() override { inner->Wake(); }
        int MessageBox(HWND, const CString& caption, const CString& text, UINT type) override
        {
            boxes->shown.push_back(text.str());
            boxes->captions.push_back(caption.str());
            boxes->types.push_back(type);
            return IDOK;
        }
        bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen) override
        {
            return inner->ChooseSaveFile(request, chosen);
        }
        bool AskYesNo(HWND owner, const CString& caption, const CString& text) override
        {
            return inner->AskYesNo(owner, caption, text);
        }
        std::string ExternalWindowHandle(HWND window) override { return inner->ExternalWindowHandle(window); }
        RecordingMessageBoxes* boxes;
        std::unique_ptr<Display> inner;
    };
    Recorder* m_recorder = nullptr;
    RecordingMessageBoxes* m_previous = nullptr;
    bool m_hadDisplay = false;
};

// The name the test program was started by, as the system gives it.
inline std::string ProgramFileName() { return program_invocation_short_name; }
