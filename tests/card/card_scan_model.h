#pragma once
// A scanner of our own for the tests and the bench: a card drawn from its published dimensions with
// OpenCV's drawing calls (not the program's pictures), laid on a background at a resolution and an angle,
// face up or down, then blurred, made noisy and compressed as scanners and cameras do. What it draws is the
// truth a scan is checked against.
#include "card_code.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace scanmodel {

// The card: 7 3/8 x 3 1/4 in; column 1 at 0.251 in from the left edge, 0.087 in pitch; row 12 at 0.25 in
// from the top, rows 0.25 in apart; holes 0.055 x 0.125 in; the corner cut at the top left.
constexpr double kW = 7.375, kH = 3.25, kCol1 = 0.251, kColPitch = 0.087, kRow12 = 0.25, kRowPitch = 0.25;
constexpr double kHoleW = 0.055, kHoleH = 0.125;
constexpr double kCutTop = 0.25, kCutSide = 0.42; // the corner cut's legs along the top and down the side

// Something over a hole place: a chad still hanging in a punched hole (paper over part of it), or a dark
// mark over part of a blank place.
struct Cover {
    int column = 1;     // 1-80
    int row = 0;        // index from the top: 0 = row 12, 1 = row 11, 2 = row 0 ... 11 = row 9
    double share = 0.5; // how much of the hole's height it covers, from the top
    bool chad = true;   // paper in a hole (true) or a dark mark on a blank place (false)
};

struct Scanner {
    double dpi = 200;
    double angle = 0;     // degrees, anticlockwise on the picture, besides the quarter turns
    int quarterTurns = 0; // anticlockwise
    bool faceDown = false;
    double blur = 0;      // Gaussian sigma in pixels, 0 for none
    double noise = 0;     // Gaussian sigma in grey levels
    int jpegQuality = 0;  // 0: no compression
    int background = 15;  // grey level around the card and behind its holes
    int stock = 235;      // the card's paper
    bool printed = false; // digits printed in the rows, column numbers, a printed box, a few characters
    bool pencil = false;  // pencil strokes across the card
    double margin = 0.4;  // inches of background around the card
    std::vector<Cover> covers;
    unsigned seed = 1;
};

inline double holeX(int column) {
    return kCol1 + kColPitch * (column - 1);
}
inline double holeY(int row) {
    return kRow12 + kRowPitch * row;
}
inline quint16 bitOf(int row) {
    return quint16(1u << (row <= 1 ? 11 - row : row - 2));
}

// The picture of one card (8-bit grey).
inline cv::Mat drawCard(const card::Card& c, const Scanner& s) {
    constexpr int kShift = 4; // sixteenths of a pixel in the drawing calls
    const double k = s.dpi * (1 << kShift);
    const auto pt = [&](double x, double y) {
        return cv::Point(int(std::lround(x * k)), int(std::lround(y * k)));
    };
    const cv::Size size(int(std::ceil(kW * s.dpi)), int(std::ceil(kH * s.dpi)));
    // The card upright and face up: its paper (with the printing and the pencil) and its mask (255 where
    // there is paper).
    cv::Mat paper(size, CV_8U, cv::Scalar(s.stock));
    cv::Mat mask(size, CV_8U, cv::Scalar(0));
    const std::vector<cv::Point> outline = {pt(kCutTop, 0), pt(kW, 0), pt(kW, kH), pt(0, kH),
                                            pt(0, kCutSide)};
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(255), cv::LINE_AA, kShift);
    std::mt19937 rng(s.seed);
    const int ink = std::max(0, s.background + 25);
    if (s.printed) {
        const double scale = s.dpi / 600.0;
        for (int col = 1; col <= 80; ++col)
            for (int row = 2; row < 12; ++row) {
                const std::string digit(1, char('0' + (row - 2)));
                cv::putText(paper, digit,
                            cv::Point(int((holeX(col) - 0.02) * s.dpi), int((holeY(row) + 0.03) * s.dpi)),
                            cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(ink), 1, cv::LINE_AA);
            }
        for (int col = 1; col <= 80; col += 3)
            cv::putText(paper, std::to_string(col),
                        cv::Point(int((holeX(col) - 0.03) * s.dpi), int((holeY(2) + 0.12) * s.dpi)),
                        cv::FONT_HERSHEY_PLAIN, scale * 0.8, cv::Scalar(ink), 1, cv::LINE_AA);
        cv::rectangle(paper, pt(2.0, 1.1), pt(4.4, 2.2), cv::Scalar(ink), std::max(1, int(s.dpi / 100)),
                      cv::LINE_AA, kShift);
        cv::putText(paper, "FORM 5081", cv::Point(int(0.3 * s.dpi), int(0.16 * s.dpi)),
                    cv::FONT_HERSHEY_DUPLEX, scale * 1.5, cv::Scalar(ink), 1, cv::LINE_AA);
    }
    if (s.pencil) {
        std::uniform_real_distribution<double> x(0.3, kW - 0.3), y(0.3, kH - 0.3);
        for (int i = 0; i < 6; ++i)
            cv::line(paper, pt(x(rng), y(rng)), pt(x(rng), y(rng)),
                     cv::Scalar(std::min(255, s.background + 110)), std::max(1, int(s.dpi / 150)),
                     cv::LINE_AA, kShift);
    }
    for (int col = 1; col <= 80; ++col)
        for (int row = 0; row < 12; ++row) {
            const double x = holeX(col), y = holeY(row);
            const cv::Point a = pt(x - kHoleW / 2, y - kHoleH / 2), b = pt(x + kHoleW / 2, y + kHoleH / 2);
            if (c[std::size_t(col - 1)] & bitOf(row))
                cv::rectangle(mask, a, b, cv::Scalar(0), cv::FILLED, cv::LINE_AA, kShift);
        }
    for (const Cover& cv_ : s.covers) {
        const double x = holeX(cv_.column), y = holeY(cv_.row);
        const cv::Point a = pt(x - kHoleW / 2 - 0.005, y - kHoleH / 2 - 0.005);
        const cv::Point b = pt(x + kHoleW / 2 + 0.005, y - kHoleH / 2 + kHoleH * cv_.share);
        if (cv_.chad)
            cv::rectangle(mask, a, b, cv::Scalar(255), cv::FILLED, cv::LINE_AA, kShift);
        else
            cv::rectangle(paper, a, b, cv::Scalar(s.background), cv::FILLED, cv::LINE_AA, kShift);
    }
    if (s.faceDown) {
        // The back shows the holes mirrored, and no printing.
        paper.setTo(cv::Scalar(s.stock));
        cv::flip(mask, mask, 1);
    }
    // Laid on the scanner: turned about its centre and placed in the middle of the picture.
    const double turn = s.quarterTurns * 90.0 + s.angle;
    const double rad = turn * M_PI / 180.0;
    const double diag = std::hypot(kW, kH) * s.dpi;
    const double w = std::abs(std::cos(rad)) * kW * s.dpi + std::abs(std::sin(rad)) * kH * s.dpi;
    const double h = std::abs(std::sin(rad)) * kW * s.dpi + std::abs(std::cos(rad)) * kH * s.dpi;
    (void)diag;
    const cv::Size out(int(w + 2 * s.margin * s.dpi), int(h + 2 * s.margin * s.dpi));
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(kW * s.dpi / 2), float(kH * s.dpi / 2)), turn, 1.0);
    m.at<double>(0, 2) += out.width / 2.0 - kW * s.dpi / 2;
    m.at<double>(1, 2) += out.height / 2.0 - kH * s.dpi / 2;
    cv::Mat paperOut, maskOut;
    cv::warpAffine(paper, paperOut, m, out, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(s.stock));
    cv::warpAffine(mask, maskOut, m, out, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat picture(out, CV_8U);
    for (int yy = 0; yy < out.height; ++yy) {
        const uchar* p = paperOut.ptr<uchar>(yy);
        const uchar* a = maskOut.ptr<uchar>(yy);
        uchar* o = picture.ptr<uchar>(yy);
        for (int xx = 0; xx < out.width; ++xx)
            o[xx] = uchar((p[xx] * a[xx] + s.background * (255 - a[xx]) + 127) / 255);
    }
    if (s.blur > 0) cv::GaussianBlur(picture, picture, cv::Size(), s.blur);
    if (s.noise > 0) {
        cv::Mat n(out, CV_16S);
        cv::theRNG().state = s.seed;
        cv::randn(n, 0, s.noise);
        cv::Mat wide;
        picture.convertTo(wide, CV_16S);
        wide += n;
        wide.convertTo(picture, CV_8U);
    }
    if (s.jpegQuality > 0) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, s.jpegQuality});
        picture = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
    return picture;
}

// A card of random columns: most columns hold one to three holes, some none, a few many (a binary card).
inline card::Card randomCard(std::mt19937& rng) {
    card::Card c{};
    std::uniform_int_distribution<int> kind(0, 9), row(0, 11), any(0, 0xFFF);
    for (auto& col : c) {
        const int k = kind(rng);
        if (k == 0) continue;
        if (k == 9) {
            col = quint16(any(rng));
            continue;
        }
        const int n = 1 + k % 3;
        for (int i = 0; i < n; ++i)
            col |= bitOf(row(rng));
    }
    return c;
}

} // namespace scanmodel
