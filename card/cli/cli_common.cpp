#include "cli_common.h"

#include "atomic_file.h"
#include "cli_support.h"
#include "bundle.h"
#include "console_core.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace zzcli {

void printError(const QString& file, const QString& what) {
    tvcli::printError(kProgram, file, what);
}

void printError(const QString& what) {
    tvcli::printError(kProgram, QString(), what);
}

QString inputName(const QString& path) {
    return path == QLatin1String("-") ? QStringLiteral("standard input") : path;
}

Options::Options(QList<OptionDef> defs) : m_defs(std::move(defs)) {}

const OptionDef* Options::find(const QString& longName) const {
    for (const OptionDef& d : m_defs)
        if (d.longName == longName) return &d;
    return nullptr;
}

const OptionDef* Options::find(char shortName) const {
    for (const OptionDef& d : m_defs)
        if (shortName && d.shortName == shortName) return &d;
    return nullptr;
}

bool Options::parse(const QStringList& args, QString* error) {
    m_values.clear();
    m_positional.clear();
    m_help = false;
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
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
            if (name == QLatin1String("help") && !hasValue) {
                m_help = true;
                continue;
            }
            const OptionDef* d = find(name);
            if (!d) return fail(QStringLiteral("unknown option '--%1'").arg(name));
            if (d->valueName.isEmpty()) {
                if (hasValue) return fail(QStringLiteral("option '--%1' takes no value").arg(name));
                m_values.append({name, QString()});
                continue;
            }
            if (!hasValue) {
                if (i + 1 >= args.size())
                    return fail(QStringLiteral("option '--%1' needs a value (%2)").arg(name, d->valueName));
                value = args[++i];
            }
            m_values.append({name, value});
            continue;
        }
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // A cluster of short options: flags, then at most one that takes the rest as its value.
            for (qsizetype k = 1; k < a.size(); ++k) {
                const char c = a.at(k).toLatin1();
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

QString Options::helpText(const QString& usage, const QString& description) const {
    QString t =
        QStringLiteral("Usage: %1 %2\n%3\n\nOptions:\n").arg(QLatin1String(kProgram), usage, description);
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
    for (const auto& [l, r] : rows)
        t += QStringLiteral("  ") + l.leftJustified(width + 2) + r + QLatin1Char('\n');
    return t;
}

bool readInput(const QString& path, QByteArray* data, QString* error) {
    QFile file;
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
    } else {
        const QFileInfo info(path);
        if (!info.exists()) {
            *error = QStringLiteral("no such file");
            return false;
        }
        if (info.isDir()) {
            *error = QStringLiteral("is a folder");
            return false;
        }
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot be read: %1").arg(file.errorString());
            return false;
        }
    }
    *data = file.readAll();
    if (file.error() != QFile::NoError) {
        *error = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return false;
    }
    return true;
}

int writeOutput(const QString& path, const QByteArray& data) {
    return tvcli::writeOutput(kProgram, path, data);
}

QString tablePath(const QString& arg) {
    const QString name = arg.isEmpty() ? QStringLiteral("IBM029.code") : arg;
    if (!arg.isEmpty() && (QFileInfo::exists(arg) || arg.contains(QLatin1Char('/')))) return arg;
    const QString builtIn = tvcore::Bundle::main().pathForResource(name);
    return builtIn.isEmpty() ? name : builtIn;
}

int loadTable(card::ConsoleCore& core, const QString& arg) {
    const QString path = tablePath(arg);
    QString reason;
    if (!core.tableCodage(path, &reason)) {
        printError(path, reason);
        return ExitInput;
    }
    for (const QString& key : core.skippedKeys())
        printError(path, QStringLiteral(
                             "warning: key \"%1\" adds up to pattern %2, beyond the table; it was left out")
                             .arg(key)
                             .arg(card::patternValue(key)));
    return ExitOk;
}

bool parseForm(const QString& name, Form* form) {
    static const QList<QPair<QString, Form>> forms{{QStringLiteral("utf8"), Form::Utf8},
                                                   {QStringLiteral("text"), Form::Text},
                                                   {QStringLiteral("hex"), Form::Hex},
                                                   {QStringLiteral("brt"), Form::Brt}};
    for (const auto& [n, f] : forms)
        if (n == name) {
            *form = f;
            return true;
        }
    return false;
}

QByteArray renderDeck(card::ConsoleCore& core, Form form) {
    if (form == Form::Brt) {
        core.faitHexa();
        return core.montrex();
    }
    if (core.lhexa() != (form == Form::Hex)) core.metLhexa(form == Form::Hex);
    core.faitTexte();
    const QString& t = core.montrer();
    if (form != Form::Text) return t.toUtf8();
    QByteArray data;
    const char16_t bom = 0xFEFF; // host order, as the text
    data.append(reinterpret_cast<const char*>(&bom), 2);
    data.append(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    return data;
}

} // namespace zzcli
