// Windows: not offered yet; the runs copy drive by drive through PlatformCopyFileWith.
#include "platform/file_stream.h"

namespace pellaro {

namespace {
// The one message every refusal below reports, so a caller that shows error text gets the same
// words from whichever step refused.
constexpr const char* kNotOffered = "Not offered on this system.";
}  // namespace

// False tells callers up front that the read-once path is not available here, so they can choose
// another way before calling any member below.
bool PlatformReadOnceOffered() { return false; }

OpenFolder::~OpenFolder() = default;

// Sets the error and returns null; a caller must check for null before using the folder.
std::shared_ptr<OpenFolder> OpenFolder::Open(const std::string&, std::string& error) {
  error = kNotOffered;
  return nullptr;
}

std::shared_ptr<OpenFolder> OpenFolder::Make(const std::string&, const std::string&, std::string& error) const {
  error = kNotOffered;
  return nullptr;
}

// An empty stamp, so no file here ever carries stamp facts.
FileStamp OpenFolder::Stamp(const std::string&) const { return {}; }

std::string OpenFolder::Publish(const std::string&, const std::string&, const std::string&) const { return kNotOffered; }

void OpenFolder::Discard(const std::string&) const {}

ReadOnceSource::~ReadOnceSource() = default;

void ReadOnceSource::Close() {}

std::string ReadOnceSource::Open(const std::string&, const OpenFolder*, const std::string&) { return kNotOffered; }

// Returns -1 with the error set rather than 0, so a read loop stops on an error instead of taking
// it as the end of the file.
long long ReadOnceSource::Read(char*, std::size_t, std::string& error) {
  error = kNotOffered;
  return -1;
}

// False, so a source can never be confirmed unchanged here.
bool ReadOnceSource::Unchanged() const { return false; }

StagedCopy::~StagedCopy() = default;

std::string StagedCopy::Create(const OpenFolder&, const std::string&, const SourceFacts&) { return kNotOffered; }

std::string StagedCopy::Write(const char*, std::size_t) { return kNotOffered; }

std::string StagedCopy::Finish(const SourceFacts&) { return kNotOffered; }

void StagedCopy::Abandon() {}

}  // namespace pellaro
