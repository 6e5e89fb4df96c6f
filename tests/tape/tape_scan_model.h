#pragma once
// A tape scanner of our own for the tests: a strip of paper tape drawn from its published dimensions with
// OpenCV's drawing calls (not the program's pictures), laid on a background at a resolution and an angle,
// curled a little, lit unevenly, blurred, made noisy and compressed. What it draws is the truth.
#include <QByteArray>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace tapemodel {

// Frames and channels 0.1 in apart; code holes 0.072 in, feed holes 0.046 in; 8-channel tape 1 in wide,
// feed holes between channels 3 and 4; 5-channel tape 11/16 in wide, feed holes between channels 2 and 3.
constexpr double kPitch = 0.1, kCode = 0.072, kFeed = 0.046;

struct Scanner {
    int channels = 8; // 5 or 8
    double dpi = 200;
    double angle = 0;     // degrees anticlockwise; 180 shows the tape's end first
    bool flipped = false; // the tape seen from its other face (channel 1 on the other side)
    double curl = 0;      // inches the strip bows across its length
    double light = 0;     // share the light falls by from one end of the picture to the other
    double blur = 0, noise = 0;
    int jpegQuality = 0;
    int background = 20, stock = 225;
    double margin = 0.3; // inches of background around the strip
    // Part of a code hole covered by paper (a chad still hanging): frame index, channel, share of it.
    struct Chad {
        int frame, channel;
        double share;
    };
    std::vector<Chad> chads;
    unsigned seed = 1;
};

inline double width(int channels) {
    return channels == 5 ? 11.0 / 16.0 : 1.0;
}
inline double channelY(int channels, int ch) {
    const int feedAfter = channels == 5 ? 2 : 3;
    const double first = (width(channels) - kPitch * channels) / 2;
    return first + kPitch * (ch - 1 + (ch > feedAfter ? 1 : 0));
}
inline double feedY(int channels) {
    const int feedAfter = channels == 5 ? 2 : 3;
    return (width(channels) - kPitch * channels) / 2 + kPitch * feedAfter;
}

inline cv::Mat drawTape(const QByteArray& frames, const Scanner& s) {
    constexpr int kShift = 4;
    const double k = s.dpi * (1 << kShift);
    const auto pt = [&](double x, double y) {
        return cv::Point(int(std::lround(x * k)), int(std::lround(y * k)));
    };
    const double lead = 0.15;
    const double length = 2 * lead + kPitch * (frames.size() - 1);
    const double w = width(s.channels);
    const cv::Size size(int(std::ceil(length * s.dpi)), int(std::ceil(w * s.dpi)));
    cv::Mat mask(size, CV_8U, cv::Scalar(255));
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const double x = lead + kPitch * i;
        cv::circle(mask, pt(x, feedY(s.channels)), int(std::lround(kFeed / 2 * k)), cv::Scalar(0), cv::FILLED,
                   cv::LINE_AA, kShift);
        for (int ch = 1; ch <= s.channels; ++ch)
            if (quint8(frames[i]) & (1u << (ch - 1)))
                cv::circle(mask, pt(x, channelY(s.channels, ch)), int(std::lround(kCode / 2 * k)),
                           cv::Scalar(0), cv::FILLED, cv::LINE_AA, kShift);
    }
    for (const Scanner::Chad& c : s.chads) {
        const double x = lead + kPitch * c.frame, y = channelY(s.channels, c.channel);
        cv::rectangle(mask, pt(x - kCode / 2 - 0.004, y - kCode / 2 - 0.004),
                      pt(x + kCode / 2 + 0.004, y - kCode / 2 + kCode * c.share), cv::Scalar(255), cv::FILLED,
                      cv::LINE_AA, kShift);
    }
    if (s.flipped) cv::flip(mask, mask, 0);
    // A gentle bow across the length, then laid on the scanner turned about its centre.
    const double bowPx = s.curl * s.dpi;
    const int pad = int(std::ceil(std::abs(bowPx))) + 2;
    cv::Mat bowed(size.height + 2 * pad, size.width, CV_8U, cv::Scalar(0));
    if (bowPx != 0) {
        cv::Mat mapx(bowed.size(), CV_32F), mapy(bowed.size(), CV_32F);
        for (int y = 0; y < bowed.rows; ++y)
            for (int x = 0; x < bowed.cols; ++x) {
                mapx.at<float>(y, x) = float(x);
                mapy.at<float>(y, x) = float(y - pad - bowPx * std::sin(M_PI * x / size.width));
            }
        cv::remap(mask, bowed, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    } else {
        mask.copyTo(bowed.rowRange(pad, pad + size.height));
    }
    const double rad = s.angle * M_PI / 180.0;
    const double ow = std::abs(std::cos(rad)) * bowed.cols + std::abs(std::sin(rad)) * bowed.rows;
    const double oh = std::abs(std::sin(rad)) * bowed.cols + std::abs(std::cos(rad)) * bowed.rows;
    const cv::Size out(int(ow + 2 * s.margin * s.dpi), int(oh + 2 * s.margin * s.dpi));
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(bowed.cols / 2.0f, bowed.rows / 2.0f), s.angle, 1.0);
    m.at<double>(0, 2) += out.width / 2.0 - bowed.cols / 2.0;
    m.at<double>(1, 2) += out.height / 2.0 - bowed.rows / 2.0;
    cv::Mat placed;
    cv::warpAffine(bowed, placed, m, out, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat picture(out, CV_8U);
    for (int y = 0; y < out.height; ++y) {
        const uchar* a = placed.ptr<uchar>(y);
        uchar* o = picture.ptr<uchar>(y);
        for (int x = 0; x < out.width; ++x) {
            const double lit = 1.0 - s.light * x / out.width;
            o[x] = uchar(std::lround(lit * (s.stock * a[x] + s.background * (255 - a[x])) / 255.0));
        }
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

} // namespace tapemodel
