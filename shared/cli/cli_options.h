#pragma once
// GNU-style options of a companion's command: --name VALUE, --name=VALUE, -x VALUE, -xVALUE, clusters of
// short flags, "--" to end the options, "-" as an operand, and --help, with a help text that lists every
// option and its default.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tvcli {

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
    // Options and operands may be mixed. --help is always known. On a usage error answers false with a
    // message.
    bool parse(const QStringList& args, QString* error);
    bool isSet(const QString& longName) const;
    QString value(const QString& longName) const;      // the last value given, else empty
    QStringList values(const QString& longName) const; // every value given, in order (repeatable options)
    // The value given, or a null string when the option was not given (so that "not given" and "given
    // empty" differ).
    QString valueIfSet(const QString& longName) const;
    QStringList positional() const { return m_positional; }
    bool helpRequested() const { return m_help; }
    // "Usage: PROGRAM USAGE", the description, then one line per option with its default.
    QString helpText(const char* program, const QString& usage, const QString& description) const;

private:
    const OptionDef* find(const QString& longName) const;
    const OptionDef* find(char shortName) const;
    QList<OptionDef> m_defs;
    QList<QPair<QString, QString>> m_values;
    QStringList m_positional;
    bool m_help = false;
};

// The usual start of a command: parses args; on --help prints the help on standard output, on a usage
// error prints it on standard error (with a pointer to --help). Answers true when the command goes on;
// otherwise *exitCode holds the status to exit with (0 after the help, 1 after a usage error).
bool parseCommand(Options& options, const char* program, const QString& command, const QStringList& args,
                  const QString& usage, const QString& description, int* exitCode);

} // namespace tvcli
