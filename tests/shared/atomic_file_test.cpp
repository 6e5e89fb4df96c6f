/*
 * Checks that writeFileAtomically replaces a file as a whole, leaves no temporary file in the
 * folder, keeps the previous content when a write fails and names the path in its error, and that
 * readWholeFile names the file it could not read. Each test works in its own QTemporaryDir, so
 * folder listings see only the files it made.
 */
#include "atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace tvcore;

TEST(AtomicFile, ReplacesWholeFileAndReadsItBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    // The first version is longer than the second, so a write into the old file in place would
    // leave its tail after "short"; only a whole replacement reads back exactly.
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("a much longer first version")));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("short")));
    QByteArray back;
    ASSERT_TRUE(readWholeFile(path, &back));
    EXPECT_EQ(back, QByteArray("short"));
    // No temporary file is left next to it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
}

TEST(AtomicFile, FailedWriteKeepsOldFileAndNamesThePath) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("good")));
    // A file-size limit makes the write fail even for a privileged user (a full disk, in effect).
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    // Ignoring SIGXFSZ before the limit takes effect turns an oversized write into a failed call
    // instead of a signal that ends the test process.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Smaller and larger than Qt's write buffer: an error while a buffer is flushed must count too.
    bool okSmall = true, okLarge = true;
    QString why;
    okSmall = writeFileAtomically(path, QByteArray(5000, 'x'), &why);
    okLarge = writeFileAtomically(path, QByteArray(100000, 'x'));
    // Limit and signal are restored before any check, so a failed ASSERT below cannot leave later
    // tests writing under the 1000-byte limit.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(okSmall);
    EXPECT_FALSE(okLarge);
    EXPECT_TRUE(why.contains(path)) << why.toStdString();
    QByteArray back;
    ASSERT_TRUE(readWholeFile(path, &back));
    EXPECT_EQ(back, QByteArray("good"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
}

TEST(AtomicFile, ErrorsNameTheFile) {
    QTemporaryDir dir;
    QString why;
    QByteArray data("x");
    EXPECT_FALSE(writeFileAtomically(dir.filePath("no/such/folder/f"), data, &why));
    EXPECT_TRUE(why.contains("no/such/folder/f"));
    EXPECT_FALSE(writeFileAtomically(dir.path(), data, &why));
    // data still holds "x" here, so the isEmpty check below shows that a failed read clears the
    // output.
    EXPECT_FALSE(readWholeFile(dir.filePath("absent"), &data, &why));
    EXPECT_TRUE(why.contains("absent"));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(readWholeFile(dir.path(), &data, &why));
}
