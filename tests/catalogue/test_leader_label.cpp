// Labels punched into a leader in dot-matrix letters: each way a tape can go through a reader, a damaged
// hole, and tapes with no label at all (real PDP-8 reads, text, noise), where nothing may be found.
#include "capture_file.h"
#include "leader_label.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray realRead(const char* name) {
    QFile f(QStringLiteral(TAPE_TEST_DATA "/") + QLatin1String(name));
    QByteArray frames;
    QString why;
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(tape::parseCaptureText(f.readAll(), &frames, &why)) << why.toStdString();
    return frames;
}

quint8 flip7(quint8 v) {
    quint8 out = 0;
    for (int r = 0; r < 7; ++r)
        if (v & (1u << r)) out |= quint8(1u << (6 - r));
    return out;
}

// A tape: blank leader, the label, blank, a body of 0x80-leader binary, blank trailer.
QByteArray labelledTape(const QString& text) {
    QByteArray label;
    EXPECT_TRUE(tape::punchLabel(text, &label));
    QByteArray body(40, char(0x80));
    for (int i = 0; i < 200; ++i)
        body += char(QRandomGenerator(7 + i).bounded(256));
    return QByteArray(30, '\0') + label + QByteArray(12, '\0') + body + QByteArray(30, '\0');
}

TEST(LeaderLabel, ReadWhicheverWayTheTapeWentThrough) {
    const QString text = QStringLiteral("SPACEWAR 2B-1");
    const QByteArray tape = labelledTape(text);
    QByteArray reversed(tape.size(), '\0');
    std::reverse_copy(tape.cbegin(), tape.cend(), reversed.begin());
    auto mapped = [](QByteArray t, auto f) {
        for (char& c : t)
            c = char(f(quint8(c)));
        return t;
    };
    struct Row {
        const char* name;
        QByteArray frames;
        bool fromEnd;
        bool turned;
    };
    const Row rows[] = {
        {"head first, face up", tape, false, false},
        {"tail first", reversed, true, false},
        {"turned over", mapped(tape, [](quint8 f) { return f & 0x80 ? f : flip7(f); }), false, true},
        {"tail first and turned over", mapped(reversed, [](quint8 f) { return f & 0x80 ? f : flip7(f); }),
         true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const tape::LeaderLabel l = tape::readLeaderLabel(r.frames);
        EXPECT_EQ(l.text, text);
        EXPECT_EQ(l.fromEnd, r.fromEnd);
        EXPECT_EQ(l.turned, r.turned);
        EXPECT_EQ(l.doubtful, 0);
        // The label's frames: 13 characters at 6 frames each, after 30 blank ones.
        const qint64 first = r.fromEnd ? r.frames.size() - 30 - 13 * 6 : 30;
        EXPECT_EQ(l.first, first);
        EXPECT_EQ(l.end - l.first, 13 * 6 - 1 + (r.fromEnd ? 1 : 1));
    }
    // On channels 2 to 8 (a puncher that leaves channel 1 for the feed side).
    QByteArray shifted = labelledTape(QStringLiteral("PDP 8"));
    for (char& c : shifted)
        if (quint8(c) < 0x80) c = char(quint8(c) << 1);
    shifted.replace(QByteArray(40, char(0x80 << 1)), QByteArray(40, char(0x80))); // the body untouched
    EXPECT_EQ(tape::readLeaderLabel(shifted).text, QStringLiteral("PDP 8"));
}

TEST(LeaderLabel, OneHoleAwayIsReadAndCountedMoreIsNot) {
    QByteArray tape = labelledTape(QStringLiteral("HELLO"));
    // One hole of the E (frames 36-40) punched that is not E's: the only letter one hole away is E.
    tape[30 + 6 + 2] = char(quint8(tape[30 + 6 + 2]) ^ 0x01);
    tape::LeaderLabel l = tape::readLeaderLabel(tape);
    EXPECT_EQ(l.text, QStringLiteral("HELLO"));
    EXPECT_EQ(l.doubtful, 1);
    // Two holes wrong in the first letter: no letter, and one letter left is not a label.
    QByteArray two = labelledTape(QStringLiteral("HI"));
    two[30] = char(quint8(two[30]) ^ 0x01);
    two[31] = char(quint8(two[31]) ^ 0x02);
    EXPECT_EQ(tape::readLeaderLabel(two).text, QString());
}

TEST(LeaderLabel, NoneWhereNoneIsPunched) {
    EXPECT_EQ(tape::readLeaderLabel(realRead("tape_pdp8_spacewar_read1.txt")).text, QString());
    EXPECT_EQ(tape::readLeaderLabel(realRead("tape_pdp8_mem_check_high_read1.txt")).text, QString());
    EXPECT_EQ(tape::readLeaderLabel(QByteArray(20, '\0') + "HELLO, WORLD\r\nA TEXT TAPE\r\n").text,
              QString());
    EXPECT_EQ(tape::readLeaderLabel(QByteArray()).text, QString());
    for (quint32 seed = 1; seed <= 200; ++seed) {
        QByteArray noise(600, '\0');
        QRandomGenerator g(seed);
        for (char& c : noise)
            c = char(g.bounded(4) == 0 ? 0 : g.bounded(256));
        EXPECT_EQ(tape::readLeaderLabel(noise).text, QString()) << seed;
    }
}

TEST(LeaderLabel, PunchRefusesACharacterWithoutAMatrix) {
    QByteArray frames("kept");
    QChar bad;
    EXPECT_FALSE(tape::punchLabel(QStringLiteral("A*B"), &frames, &bad));
    EXPECT_EQ(bad, QLatin1Char('*'));
    EXPECT_EQ(frames, QByteArray("kept"));
    ASSERT_TRUE(tape::punchLabel(QStringLiteral("ab"), &frames));
    EXPECT_EQ(frames.size(), 12);
    QByteArray upper;
    ASSERT_TRUE(tape::punchLabel(QStringLiteral("AB"), &upper));
    EXPECT_EQ(frames, upper);
}

} // namespace
