#include "app/wx/SingleWindow.h"

#include <wx/filename.h>
#include <wx/ipc.h>
#include <wx/utils.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tolvane::wx {

namespace {

const char* const kTopic = "tolvane-window";
const char* const kToFront = "to-front";

// FNV-1a, 64 bits: a stable, short name for any selector.
constexpr std::uint64_t kHashOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

std::uint64_t NameHash(const std::string& text)
{
    std::uint64_t hash = kHashOffset;
    for (const char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= kHashPrime;
    }
    return hash;
}

char KindMark(TesterSelector::Kind kind)
{
    switch (kind) {
    case TesterSelector::Kind::Serial: return 's';
    case TesterSelector::Kind::Port: return 'p';
    case TesterSelector::Kind::Node: break;
    }
    return 'n';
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

std::string WindowNameKey(const std::optional<TesterSelector>& tester)
{
    if (!tester) {
        return "";
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(NameHash(KindMark(tester->kind) + tester->value)));
    return std::string("-tester-") + hex;
}

SingleWindow::SingleWindow(const std::optional<TesterSelector>& tester)
{
    const wxString name = "tolvane-" + wxGetUserId() + WindowNameKey(tester);
    const wxString folder = SessionFolder();
    checker_.Create(name + ".lock", folder);
    socketPath_ = wxFileName(folder, name + ".socket").GetFullPath();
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
    if (AnotherRuns()) {
        return;  // the socket is the lock holder's
    }
    auto server = std::make_unique<NudgeServer>(std::move(toFront));
    // Only the lock's holder gets here; a socket left by a crashed one is replaced.
    if (server->Create(socketPath_)) {
        server_ = std::move(server);
    }
}

} // namespace tolvane::wx
