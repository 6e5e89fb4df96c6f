// Prints the type Qt's MIME database gives each file named, one "FILE TYPE" line each: the look-up of a
// program started with the environment the test chose (the database is read from the data folders the
// environment names, once per process).
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QMimeDatabase db;
    for (const QString& file : QCoreApplication::arguments().mid(1))
        std::printf("%s %s\n", qPrintable(file), qPrintable(db.mimeTypeForFile(file).name()));
    return 0;
}
