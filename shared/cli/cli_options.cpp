/*
 * Parses a command's arguments against its list of OptionDef and renders its help. parse walks the
 * arguments once, storing each option as a (long name, value) pair in the order given, so value
 * reads the last, values reads all of them and isSet reads any. Short options are stored under
 * their long name, so "-o X" and "--output X" read alike, and operands go to positional. helpText
 * builds the help from the same definitions and adds the -h, --help row at the end.
 */
#include "cli_options.h"

#include "cli_support.h"

#include <algorithm>
#include <cstdio>

namespace tvcli {

namespace {
constexpr qsizetype kHelpWidth = 100;
}

Options::Options(QList<OptionDef> defs) : m_defs(std::move(defs)) {}

const OptionDef* Options::find(const QString& longName) const {
    for (const OptionDef& d : m_defs)
        if (d.longName == longName) return &d;
    return nullptr;
}

const OptionDef* Options::find(char shortName) const {
    // The shortName test refuses 0, which would otherwise match the first definition that has no
    // short letter.
    for (const OptionDef& d : m_defs)
        if (shortName && d.shortName == shortName) return &d;
    return nullptr;
}

bool Options::parse(const QStringList& args, QString* error) {
    // Everything is cleared first, so a second parse of the same Options does not add to the
    // results of the first.
    m_values.clear();
    m_positional.clear();
    m_help = false;
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Every argument after a lone "--" is an operand, even one that starts with a dash; the
        // "--" itself is dropped.
        if (a == QLatin1String("--")) {
            m_positional += args.mid(i + 1);
            break;
        }
        if (a.startsWith(QLatin1String("--"))) {
            QString name = a.mid(2);
            QString value;
            bool hasValue = false;
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                hasValue = true;
            }
            // "--help=X" is not help: it goes on to find and is reported as unknown unless a
            // definition is named help.
            if (name == QLatin1String("help") && !hasValue) {
                m_help = true;
                continue;
            }
            const OptionDef* d = find(name);
            if (!d) return fail(QStringLiteral("unknown option '--%1'").arg(name));
            // A flag is stored with an empty value, so value answers empty for it and only isSet
            // shows that it was given.
            if (d->valueName.isEmpty()) {
                if (hasValue) return fail(QStringLiteral("option '--%1' takes no value").arg(name));
                m_values.append({name, QString()});
                continue;
            }
            // The next argument is taken whatever it looks like: with --output a value option,
            // "--output --force" writes to a file named "--force".
            if (!hasValue) {
                if (i + 1 >= args.size())
                    return fail(QStringLiteral("option '--%1' needs a value (%2)").arg(name, d->valueName));
                value = args[++i];
            }
            m_values.append({name, value});
            continue;
        }
        // A lone "-" fails the size test and is kept as an operand.
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // A cluster of short options: flags, then at most one that takes the rest as its value.
            for (qsizetype k = 1; k < a.size(); ++k) {
                // toLatin1 turns a character outside Latin-1 into 0, which find(char) never
                // matches, so that character is reported as unknown.
                const char c = a.at(k).toLatin1();
                // h is taken as help before the definitions are searched, so a definition whose
                // short name is h is never reached.
                if (c == 'h') {
                    m_help = true;
                    continue;
                }
                const OptionDef* d = find(c);
                if (!d) return fail(QStringLiteral("unknown option '-%1'").arg(a.at(k)));
                if (d->valueName.isEmpty()) {
                    m_values.append({d->longName, QString()});
                    continue;
                }
                // The rest of the cluster is the value: "-o/tmp/x" gives "/tmp/x", while in "-fo
                // x" with f a flag, o takes the next argument "x"; the break then ends the
                // cluster.
                QString value = a.mid(k + 1);
                if (value.isEmpty()) {
                    if (i + 1 >= args.size())
                        return fail(QStringLiteral("option '-%1' needs a value (%2)")
                                        .arg(QChar::fromLatin1(c), d->valueName));
                    value = args[++i];
                }
                m_values.append({d->longName, value});
                break;
            }
            continue;
        }
        m_positional.append(a);
    }
    return true;
}

bool Options::isSet(const QString& longName) const {
    for (const auto& [n, v] : m_values)
        if (n == longName) return true;
    return false;
}

QString Options::value(const QString& longName) const {
    QString last;
    for (const auto& [n, v] : m_values)
        if (n == longName) last = v;
    return last;
}

QStringList Options::values(const QString& longName) const {
    QStringList all;
    for (const auto& [n, v] : m_values)
        if (n == longName) all << v;
    return all;
}

QString Options::valueIfSet(const QString& longName) const {
    return isSet(longName) ? value(longName) : QString();
}

QString Options::helpText(const char* program, const QString& usage, const QString& description) const {
    QString t =
        QStringLiteral("Usage: %1 %2\n%3\n\nOptions:\n").arg(QLatin1String(program), usage, description);
    QList<QPair<QString, QString>> rows;
    for (const OptionDef& d : m_defs) {
        QString left = d.shortName ? QStringLiteral("-%1, ").arg(QChar::fromLatin1(d.shortName))
                                   : QStringLiteral("    ");
        left += QStringLiteral("--") + d.longName;
        if (!d.valueName.isEmpty()) left += QLatin1Char(' ') + d.valueName;
        QString right = d.help;
        if (!d.defaultText.isEmpty()) right += QStringLiteral(" (default: %1)").arg(d.defaultText);
        rows.append({left, right});
    }
    rows.append({QStringLiteral("-h, --help"), QStringLiteral("show this help and exit")});
    qsizetype width = 0;
    for (const auto& r : rows)
        width = std::max(width, r.first.size());
    // Explanations wrap under themselves so that no line passes kHelpWidth columns, the width of a
    // terminal that nobody has widened.
    const qsizetype indent = 2 + width + 2;
    // With a widest left column of 30, indent is 2+30+2 = 34 and room is 100-34 = 66; room never
    // drops below 20, so a very wide left column makes lines pass 100 rather than squeezing the
    // text.
    const qsizetype room = std::max<qsizetype>(20, kHelpWidth - indent);
    for (const auto& [l, r] : rows) {
        QString line = QStringLiteral("  ") + l.leftJustified(width + 2);
        qsizetype used = 0;
        for (const QString& word : r.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word starts a new line only when the line already holds one, so a word longer than
            // room stands alone on its line, unbroken.
            if (used > 0 && used + 1 + word.size() > room) {
                t += line + QLatin1Char('\n');
                line = QString(indent, QLatin1Char(' '));
                used = 0;
            }
            if (used > 0) {
                line += QLatin1Char(' ');
                ++used;
            }
            line += word;
            used += word.size();
        }
        t += line + QLatin1Char('\n');
    }
    return t;
}

// Both false answers set *exitCode, which alone tells help from a usage error.
bool parseCommand(Options& options, const char* program, const QString& command, const QStringList& args,
                  const QString& usage, const QString& description, int* exitCode) {
    QString error;
    if (!options.parse(args, &error)) {
        printError(program, QString(),
                   QStringLiteral("%1 (try '%2 %3 --help')").arg(error, QLatin1String(program), command));
        *exitCode = ExitUsage;
        return false;
    }
    if (options.helpRequested()) {
        const QByteArray help = options.helpText(program, usage, description).toUtf8();
        std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
        *exitCode = ExitOk;
        return false;
    }
    return true;
}

} // namespace tvcli
