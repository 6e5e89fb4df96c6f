#pragma once
// A command's output written while it is produced, through one buffer of fixed size: to standard output,
// or to a file that replaces the old one atomically only once the whole output was written (a failure
// leaves any earlier file intact), or straight into a pipe or a device named as the file.
#include "chunked_output.h"

#include <QString>

#include <memory>

class QSaveFile;

namespace tvcore {
class PipelinedSha256;
}

namespace tvcli {

class StreamedOutput {
public:
    explicit StreamedOutput(const char* program);
    ~StreamedOutput(); // an unfinished file is abandoned, the old one stays
    StreamedOutput(const StreamedOutput&) = delete;
    StreamedOutput& operator=(const StreamedOutput&) = delete;

    // Opens path (empty or "-": standard output). False after reporting why (exit status ExitOutput).
    // digest: the bytes written to a regular file are hashed as they are written, for the record beside
    // it; standard output, a pipe or a device has no record and is never hashed.
    bool open(const QString& path, bool digest = false);
    tvcore::ChunkedOutput& out() { return *m_out; }
    // Writes what is left and replaces the file. Answers ExitOk, or ExitOutput after reporting why.
    int finish();
    // The command failed after all: the file is not replaced.
    void cancel();
    // The SHA-256 of every byte written so far (lowercase hexadecimal), for the record beside the file;
    // empty when the output was not opened to be hashed.
    QString sha256();

private:
    bool drain(const char* data, qsizetype size);
    int fail();

    const char* m_program;
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    int m_stream = -1; // a pipe or a device named by -o, written directly (tvcore::outputKind)
    std::unique_ptr<tvcore::ChunkedOutput> m_out;
    QString m_why;
    std::unique_ptr<tvcore::PipelinedSha256> m_hash;
};

} // namespace tvcli
