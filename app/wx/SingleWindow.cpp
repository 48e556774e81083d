/*
 * Settles which of two starts keeps the window, with a lock file and a socket that both carry the
 * user id in their names. The constructor tries for the lock; after that the caller either nudges
 * the holder over a short connection or, as the holder, serves such connections. The toFront
 * callback is handed from the server to each connection it accepts and runs when the matching
 * execute message arrives.
 */
#include "app/wx/SingleWindow.h"

#include <wx/filename.h>
#include <wx/ipc.h>
#include <wx/utils.h>

#include <cstdlib>

namespace tolvane::wx {

namespace {

const char* const kTopic = "tolvane-window";
const char* const kToFront = "to-front";

wxString SessionFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Unset, empty or not a folder: the home folder serves instead. Both starts must reach the
    // same answer, or they would miss each other's lock and socket.
    if (runtime != nullptr && *runtime != '\0' && wxFileName::DirExists(wxString::FromUTF8(runtime))) {
        return wxString::FromUTF8(runtime);
    }
    return wxGetHomeDir();
}

class NudgeConnection final : public wxConnection {
public:
    explicit NudgeConnection(std::function<void()> toFront) : toFront_(std::move(toFront)) {}

    bool OnExecute(const wxString&, const void* data, size_t size, wxIPCFormat) override
    {
        // A prefix is enough, so a terminating zero byte counted in size does not spoil the match.
        if (wxString::FromUTF8(static_cast<const char*>(data), size).StartsWith(kToFront)) {
            toFront_();
        }
        return true;
    }

private:
    std::function<void()> toFront_;
};

class NudgeServer final : public wxServer {
public:
    explicit NudgeServer(std::function<void()> toFront) : toFront_(std::move(toFront)) {}

    wxConnectionBase* OnAcceptConnection(const wxString& topic) override
    {
        return topic == kTopic ? new NudgeConnection(toFront_) : nullptr;
    }

private:
    std::function<void()> toFront_;
};

} // namespace

SingleWindow::SingleWindow()
{
    const wxString user = wxGetUserId();
    const wxString folder = SessionFolder();
    checker_.Create("tolvane-" + user + ".lock", folder);
    socketPath_ = wxFileName(folder, "tolvane-" + user + ".socket").GetFullPath();
}

SingleWindow::~SingleWindow() = default;

bool SingleWindow::NudgeFirst() const
{
    wxClient client;
    std::unique_ptr<wxConnectionBase> connection(client.MakeConnection("localhost", socketPath_, kTopic));
    if (!connection) {
        return false;
    }
    const bool done = connection->Execute(wxString(kToFront));
    connection->Disconnect();
    return done;
}

void SingleWindow::StopServing() { server_.reset(); }

void SingleWindow::ServeNudges(std::function<void()> toFront)
{
    auto server = std::make_unique<NudgeServer>(std::move(toFront));
    // Only the lock's holder gets here; a socket left by a crashed one is replaced.
    if (server->Create(socketPath_)) {
        // Kept only once it listens; otherwise the new server is dropped here and a nudge gets no
        // answer.
        server_ = std::move(server);
    }
}

} // namespace tolvane::wx
