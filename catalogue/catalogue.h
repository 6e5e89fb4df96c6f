#pragma once
// The archive's catalogue: a static web site made from folders of tape captures and card decks. One page
// for each capture's content (named by its SHA-256, so that identical copies share it), an index of every
// file found, the reads of one medium grouped, and the files that could not be catalogued with the reason.
//
// Both media are read here, by their cores, which is why the catalogue is a program of its own that both
// companions hand the command over to (as they do render): the companions themselves never reach the other
// medium.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace catalogue {

// Runs the command: args are the arguments after "catalogue"; program names the companion in messages and
// in the commands the site suggests. Answers the exit status.
int runCatalogue(const char* program, const QStringList& args);

// Text made safe for HTML, attributes included: & < > " ' escaped, characters that HTML forbids (controls
// other than tab and line ends, lone surrogates, non-characters) shown as U+FFFD.
QString escapeHtml(const QString& text);

// A word for a shell, quoted when it needs to be.
QString shellQuote(const QString& word);

} // namespace catalogue
