#pragma once
// Silences the toolkit's log on the calling thread for one scope. The
// toolkit's on/off switch (what wxLogNull sets) is one global flag meant for
// its main thread; a worker loading a file must not write it while other
// threads read it, so a worker sends its own thread's messages nowhere
// instead.
#include <wx/log.h>
#include <wx/thread.h>

namespace QV::Host::App {

class QuietLog {
public:
    QuietLog() : main_(wxThread::IsMain())
    {
        if (main_)
            wasEnabled_ = wxLog::EnableLogging(false);
        else
            previous_ = wxLog::SetThreadActiveTarget(&discard_);
    }
    ~QuietLog()
    {
        if (main_)
            wxLog::EnableLogging(wasEnabled_);
        else
            wxLog::SetThreadActiveTarget(previous_);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    struct Discard : wxLog {
        void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
    };
    bool main_;
    bool wasEnabled_ = true;
    wxLog* previous_ = nullptr;
    Discard discard_;
};

}  // namespace QV::Host::App
