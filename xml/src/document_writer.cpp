/*
 * Writes a document as XML into a temporary file beside the target, then renames it over the
 * target once all bytes are written and synced, so a failed save leaves the old file in place.
 * QXDocument::save runs Begin and Finish back to back and writes the whole tree; a caller can
 * instead put Append calls between them, which writes the given elements below the root. Output
 * passes through Put into pending_, and Flush hands it to the stdio stream. A failure along the
 * way is kept in failed_, which makes Finish drop the temporary file.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "element_name.h"
#include "qxxml/QXDom.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
// sizeof counts the closing NUL, hence the minus one: this is the number of tabs one Put in
// WriteIndent can take from kTabs.
constexpr int kTabChunk = sizeof(kTabs) - 1;

// Creates a new file beside target (same folder) with mode 0644 whatever the umask, or with target's own
// mode without write for group and others when target exists, and takes an exclusive flock on it: a sweep of
// stale temporaries leaves a file alone while its save holds the lock. Returns the descriptor, or -1.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand random(seed());
    // Both bounds are inclusive and sizeof counts the NUL: 36 characters give a size of 37, and 37
    // - 2 = 35 is the index of the last one.
    std::uniform_int_distribution<int> pick(0, sizeof(kAlphabet) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".tmp-";
        for (int i = 0; i < 8; ++i) {
            temporary += kAlphabet[pick(random)];
        }
        // O_EXCL makes a name that is already taken fail with EEXIST instead of opening someone
        // else's file. O_CLOEXEC keeps the descriptor, and the lock with it, out of programs
        // started by exec.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            struct stat created {};
            // The link count is read after the lock is held; read earlier, it could still change
            // under a sweep that holds the lock.
            if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &created) != 0) {
                ::close(fd);
                ::unlink(temporary.c_str());
                return -1;
            }
            if (created.st_nlink == 0) {
                // A sweep removed it before the lock was taken: take another name.
                ::close(fd);
                continue;
            }
            struct stat existing {};
            const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
            // The mask drops write for group and others along with the set-id bits: 0664 becomes
            // 0644, while 0600 stays 0600. fchmod is not subject to the umask, unlike the mode
            // given to open.
            if (::fchmod(fd, replaces ? existing.st_mode & 0755 : 0644) != 0) {
                ::unlink(temporary.c_str());
                ::close(fd);
                return -1;
            }
            return fd;
        }
        // Just a taken name is worth another try; a missing folder or a lack of permission would
        // fail the same way for the next name.
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the save.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "a.xml" gives ".", "/a.xml" gives "/" and "dir/a.xml" gives "dir". The slash at position 0
    // needs its own case because substr(0, 0) would be empty.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int WriteBytes(std::FILE* stream, const char* bytes, size_t size) {
    // Size 0 counts as success without touching the stream. The unlocked call takes no stream
    // lock, so one stream must not be used from two threads at once.
    return size == 0 || ::fwrite_unlocked(bytes, 1, size, stream) == size ? 0 : -1;
}

}  // namespace

int QXDocument::save(const char* path, int formatted) {
    QXDocumentSaver saver;
    // The saver's destructor runs on both paths; after a successful Finish it finds no stream and
    // no lock left to release.
    return saver.Begin(this, path, formatted) == 0 ? saver.Finish() : -1;
}

QXDocumentSaver::~QXDocumentSaver() {
    Abandon();
}

// Works from any state, as each resource is released if it is held. Bytes that fclose still
// flushes land in a file that is unlinked next, and the unlink comes before the close so that the
// lock covers the name for as long as it exists.
void QXDocumentSaver::Abandon() {
    pending_.clear();
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (lock_fd_ >= 0) {
        ::unlink(temporary_.c_str());
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
    document_ = nullptr;
    root_open_ = false;
    opened_.clear();
}

// Returns -1 when no save could be started. A failed write of the declaration still returns 0 and
// shows up later, through failed_, as a failing Finish.
int QXDocumentSaver::Begin(QXDocument* document, const char* path, int formatted) {
    Abandon();
    failed_ = false;
    if (document == nullptr || path == nullptr || *path == '\0') {
        return -1;
    }
    target_ = path;
    lock_fd_ = CreateTemporaryBeside(target_, temporary_);
    if (lock_fd_ < 0) {
        return -1;
    }
    // The stream writes through a second descriptor; the first keeps the lock until the rename is done.
    const int stream_fd = ::fcntl(lock_fd_, F_DUPFD_CLOEXEC, 0);
    // Both descriptors share one open file description, so fclose on the stream does not give up
    // the flock; that takes closing lock_fd_ as well.
    stream_ = stream_fd >= 0 ? ::fdopen(stream_fd, "wb") : nullptr;
    if (stream_ == nullptr) {
        if (stream_fd >= 0) {
            ::close(stream_fd);
        }
        Abandon();
        return -1;
    }
    // setvbuf has to come before the first operation on the stream.
    std::setvbuf(stream_, nullptr, _IOFBF, 1 << 16);
    document_ = document;
    document->formatted_ = formatted != 0 ? 1 : 0;
    if (Put(kDeclaration, sizeof kDeclaration - 1) != 0 ||
        (document->formatted_ != 0 && Put("\r\n", 2) != 0)) {
        failed_ = true;
    }
    return 0;
}

// A result of 0 means the bytes were accepted, not that they reached the file: they wait in
// pending_ until it holds at least 65536 bytes or Finish flushes it.
int QXDocumentSaver::Put(const char* bytes, size_t size) {
    constexpr size_t kBlock = 1 << 16;
    pending_.append(bytes, size);
    return pending_.size() < kBlock ? 0 : Flush();
}

int QXDocumentSaver::Put(const char* text) {
    return Put(text, std::strlen(text));
}

// The pending bytes are dropped even when the write failed, so a second call does not retry them;
// the caller has to keep the error.
int QXDocumentSaver::Flush() {
    const int result = WriteBytes(stream_, pending_.data(), pending_.size());
    pending_.clear();
    return result;
}

// Gets the output ready for one more child. Without a running save it returns -1 and leaves
// failed_ alone; with one, each failure is recorded.
int QXDocumentSaver::BeginChild() {
    if (stream_ == nullptr) {
        return -1;
    }
    QXElement* root = document_ != nullptr ? document_->root_ : nullptr;
    if (root == nullptr || failed_) {
        failed_ = true;
        return -1;
    }
    bool opened = false;
    if (!root_open_) {
        // Passing true for children leaves the root's start tag open even if the root has none. In
        // this mode the children already linked under the root are not written, just its
        // attributes, its content and what is appended.
        if (document_->WriteStartTag(*this, root, 0, true, opened) != 0) {
            failed_ = true;
            return -1;
        }
        root_open_ = true;
    }
    // Each child starts on a line of its own, as the walk over a whole tree puts it.
    const bool first_of_bare = !opened_.empty() && opened_.back().bare;
    // A bare element's start tag still lacks its ">", which must go out before the line break. The
    // mark is cleared once both writes have succeeded.
    if ((first_of_bare && Put(">", 1) != 0) || (document_->formatted_ != 0 && Put("\r\n", 2) != 0)) {
        failed_ = true;
        return -1;
    }
    if (first_of_bare) {
        opened_.back().bare = false;
    }
    return 0;
}

int QXDocumentSaver::Append(QXElement* element) {
    if (element == nullptr) {
        failed_ = failed_ || stream_ != nullptr;
        return -1;
    }
    // The root is level 0, so with nothing in opened_ the element goes to level 1, and with two
    // open elements to level 3.
    if (BeginChild() != 0 ||
        document_->WriteElement(*this, element, static_cast<int>(opened_.size()) + 1) != 0) {
        failed_ = true;
        return -1;
    }
    return 0;
}

int QXDocumentSaver::Finish() {
    if (stream_ == nullptr) {
        return -1;
    }
    bool written = !failed_ && CloseOpenElements() == 0;
    if (written && document_ != nullptr && document_->root_ != nullptr) {
        QXDocument& document = *document_;
        // With the root already opened by BeginChild just its end tag is due; otherwise nothing
        // was appended and the whole tree is walked. A document without a root skips this and
        // yields the declaration alone.
        written = root_open_ ? (document.formatted_ == 0 || Put("\r\n", 2) == 0) && Put("</", 2) == 0 &&
                                   Put(document.root_->getNodeName()) == 0 && Put(">", 1) == 0
                             : document.WriteElement(*this, document.root_, 0) == 0;
    }
    written = written && Flush() == 0;
    // Each call stands left of the && so that it runs even after an earlier failure, which is how
    // the stream always gets closed. fflush must precede fsync, since fsync covers what the kernel
    // has and not what stdio still buffers.
    written = std::fflush(stream_) == 0 && written;
    written = std::ferror(stream_) == 0 && written;
    written = ::fsync(lock_fd_) == 0 && written;
    written = std::fclose(stream_) == 0 && written;
    // Cleared before Abandon can run, which would otherwise close the stream a second time.
    stream_ = nullptr;
    if (!written || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Abandon();
        return -1;
    }
    ::close(lock_fd_);
    lock_fd_ = -1;
    document_ = nullptr;
    root_open_ = false;
    SyncFolderOf(target_);
    return 0;
}

// Writes `<a/>` for no content and no children, `<a>text</a>` for content alone, and `<a>text`
// left open when children is true. Empty but non-null content gives `<a></a>`. When opened comes
// back true, the caller owes the end tag.
int QXDocument::WriteStartTag(QXDocumentSaver& out, const QXElement* element, int level, bool children,
                              bool& opened) {
    opened = false;
    const char* name = element->name_;
    const size_t nameLength = NameLength(name);
    if (WriteIndent(out, level) != 0 || out.Put("<", 1) != 0 || out.Put(name, nameLength) != 0) {
        return -1;
    }
    if (const QXNamedNodeMap* map = element->getAttributes()) {
        for (unsigned long i = 0; i < map->getLength(); ++i) {
            const QXNode* attribute = map->item(i);
            const char* value = attribute->getNodeValue();
            if (out.Put(" ", 1) != 0 || out.Put(attribute->getNodeName()) != 0 || out.Put("='", 2) != 0 ||
                out.Put(value != nullptr ? value : "(null)") != 0 || out.Put("'", 1) != 0) {
                return -1;
            }
        }
    }
    const char* content = element->getContent();
    if (!children && content == nullptr) {
        return out.Put("/>", 2);
    }
    if (out.Put(">", 1) != 0 || (content != nullptr && out.Put(content) != 0)) {
        return -1;
    }
    if (!children) {
        return out.Put("</", 2) != 0 || out.Put(name, nameLength) != 0 ? -1 : out.Put(">", 1);
    }
    opened = true;
    return 0;
}

// Walks the tree with a loop instead of recursion, so deep nesting does not use up the call stack.
// For a with children b and c, and d under c, the output is: start a, b, start c, d, end c, end a.
int QXDocument::WriteElement(QXDocumentSaver& out, QXElement* node, int depth) {
    const QXElement* const top = node;
    const QXElement* element = node;
    auto open = [&](const QXElement* current, int level, bool& opened) {
        return WriteStartTag(out, current, level, current->first_child_ != nullptr, opened);
    };
    auto line_break = [&]() { return formatted_ != 0 ? out.Put("\r\n", 2) : 0; };

    for (;;) {
        bool opened = false;
        if (open(element, depth, opened) != 0) {
            return -1;
        }
        if (opened) {
            if (line_break() != 0) {
                return -1;
            }
            element = static_cast<const QXElement*>(element->first_child_);
            ++depth;
            continue;
        }
        // Close every ancestor whose last child this was, then go on with the next sibling.
        while (element != top && element->next_sibling_ == nullptr) {
            element = static_cast<const QXElement*>(element->parent_);
            --depth;
            if (line_break() != 0 || WriteIndent(out, depth) != 0 || out.Put("</", 2) != 0 ||
                out.Put(element->name_, NameLength(element->name_)) != 0 || out.Put(">", 1) != 0) {
                return -1;
            }
        }
        // Stops at the element it was given, so that element's own siblings are not written.
        if (element == top) {
            return 0;
        }
        element = static_cast<const QXElement*>(element->next_sibling_);
        if (line_break() != 0) {
            return -1;
        }
    }
}

int QXDocument::WriteIndent(QXDocumentSaver& out, int count) {
    if (formatted_ == 0) {
        return 0;
    }
    // A count above kTabChunk is written as full chunks and then the rest; 0 writes nothing.
    for (; count > 0; count -= kTabChunk) {
        const int length = count < kTabChunk ? count : kTabChunk;
        if (out.Put(kTabs, static_cast<size_t>(length)) != 0) {
            return -1;
        }
    }
    return 0;
}
