#pragma once
// What zazozid-cli's commands share: GNU-style options, error reporting, reading inputs, writing the
// output atomically or to standard output, the card code table and the deck's output forms.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "cli_support.h"

namespace card {
class ConsoleCore;
}

namespace zzcli {

inline constexpr char kProgram[] = "zazozid-cli";

using tvcli::Exit;
using enum tvcli::Exit;
inline constexpr Exit ExitReader = tvcli::ExitDevice; // the reader could not be used

// "zazozid-cli: FILE: what" (or "zazozid-cli: what" without a file) on standard error.
void printError(const QString& file, const QString& what);
void printError(const QString& what);
// How an input is named in messages: "standard input" for "-".
QString inputName(const QString& path);

struct OptionDef {
    QString longName;   // without the dashes
    char shortName = 0; // 0: none
    QString valueName;  // empty: a flag without value
    QString help;
    QString defaultText; // shown in --help
};

class Options {
public:
    explicit Options(QList<OptionDef> defs);
    // --name VALUE, --name=VALUE, -x VALUE, -xVALUE; options and operands may be mixed; "--" ends the
    // options; "-" is an operand. --help is always known. On a usage error answers false with a message.
    bool parse(const QStringList& args, QString* error);
    bool isSet(const QString& longName) const;
    QString value(const QString& longName) const; // the last value given, else empty
    QStringList positional() const { return m_positional; }
    bool helpRequested() const { return m_help; }
    QString helpText(const QString& usage, const QString& description) const;

private:
    const OptionDef* find(const QString& longName) const;
    const OptionDef* find(char shortName) const;
    QList<OptionDef> m_defs;
    QList<QPair<QString, QString>> m_values;
    QStringList m_positional;
    bool m_help = false;
};

// Reads a whole input file, or standard input for "-".
bool readInput(const QString& path, QByteArray* data, QString* error);

// Writes the output to path atomically (an earlier file stays intact on failure), or to standard output
// when path is empty or "-". Reports a failure and answers ExitOutput; ExitOk when written.
int writeOutput(const QString& path, const QByteArray& data);

// The table to load for a --table argument: the file as given, or, when no such file exists and the
// name has no folder part, the table of that name among the program's resources. Empty means the
// built-in "IBM029.code".
QString tablePath(const QString& arg);
// Loads the table into the console; on refusal reports it and answers ExitInput. Keys left out of the
// table (pattern beyond it) are reported as warnings.
int loadTable(card::ConsoleCore& core, const QString& arg);

enum class Form { Utf8, Text, Hex, Brt };
bool parseForm(const QString& name, Form* form);
// The deck of the console in the given form (switches the console's hexadecimal mode as needed).
QByteArray renderDeck(card::ConsoleCore& core, Form form);

} // namespace zzcli
