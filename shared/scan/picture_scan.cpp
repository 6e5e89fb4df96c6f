/*
 * Gathers the steps both scanners share before they recognise a medium: decoding a picture file to
 * 8-bit grey, measuring the background from the outer ring, collecting the pixels of rectangles,
 * and finding the outer outlines of non-background on a shrunken, blurred, thresholded copy.
 * readPictureFile and greyOf produce the grey picture that the other functions take, and
 * paperShapes records its scale so that outlines can be mapped back.
 */
#include "picture_scan.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tvscan {

cv::Mat greyOf(const cv::Mat& picture) {
    cv::Mat grey;
    if (picture.channels() == 3)
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = picture;
    if (grey.empty() || grey.depth() == CV_8U) return grey;
    cv::Mat eight;
    if (grey.depth() == CV_16U) {
        // Dividing by 257 maps the 16-bit white 65535 exactly onto 255.
        grey.convertTo(eight, CV_8U, 1.0 / 257);
    } else {
        // Floating or signed samples have no fixed white: their own range is the picture's.
        double lo = 0, hi = 0;
        cv::minMaxLoc(grey, &lo, &hi);
        // Stretches lo..hi onto 0..255. For example, lo 0.2 and hi 0.6 give a scale of 637.5 and
        // an offset of -127.5. A flat picture (hi equal to lo) is converted unscaled.
        grey.convertTo(eight, CV_8U, hi > lo ? 255.0 / (hi - lo) : 1.0,
                       hi > lo ? -lo * 255.0 / (hi - lo) : 0);
    }
    return eight;
}

double medianOf(std::vector<uchar>& values) {
    if (values.empty()) return 0;
    // With an even count this is the upper of the two middle values, not their mean: for 4 values
    // it returns the third smallest.
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

double borderLevel(const cv::Mat& g) {
    std::vector<uchar> v;
    // A 3000 by 2000 picture has a 20-pixel ring. Top and bottom rows within the ring are taken
    // whole, and the other rows give only their ring-wide left and right ends.
    const int ring = std::max(1, std::min(g.rows, g.cols) / 100);
    for (int y = 0; y < g.rows; ++y) {
        const uchar* row = g.ptr<uchar>(y);
        if (y < ring || y >= g.rows - ring) {
            v.insert(v.end(), row, row + g.cols);
        } else {
            v.insert(v.end(), row, row + ring);
            v.insert(v.end(), row + g.cols - ring, row + g.cols);
        }
    }
    return medianOf(v);
}

void collectPixels(const cv::Mat& g, double x0, double x1, double y0, double y1, std::vector<uchar>* values) {
    const int ix0 = std::max(0, int(std::lround(x0))), ix1 = std::min(g.cols - 1, int(std::lround(x1)));
    const int iy0 = std::max(0, int(std::lround(y0))), iy1 = std::min(g.rows - 1, int(std::lround(y1)));
    if (ix1 < ix0) return;
    for (int y = iy0; y <= iy1; ++y) {
        const uchar* row = g.ptr<uchar>(y);
        values->insert(values->end(), row + ix0, row + ix1 + 1);
    }
}

bool readPictureFile(const QString& path, cv::Mat* grey, QString* why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const cv::Mat raw(1, int(bytes.size()), CV_8U, const_cast<char*>(bytes.constData()));
    cv::Mat picture;
    try {
        picture = cv::imdecode(raw, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        picture.release();
    }
    if (picture.empty()) {
        *why = QStringLiteral("not a picture that can be read (PNG, JPEG, TIFF or PNM)");
        return false;
    }
    *grey = picture;
    return true;
}

PaperShapes paperShapes(const cv::Mat& grey, double background, int searchSide) {
    PaperShapes out;
    // With searchSide 1000, a picture whose longer side is 4000 gets scale 0.25, and smaller
    // pictures stay at 1.
    out.scale = std::min(1.0, double(searchSide) / std::max(grey.cols, grey.rows));
    cv::Mat small;
    if (out.scale < 1.0)
        cv::resize(grey, small, cv::Size(), out.scale, out.scale, cv::INTER_AREA);
    else
        small = grey.clone(); // the blur below must not reach the picture the holes are measured on
    cv::medianBlur(small, small, 3);
    cv::Mat paper;
    const double t = cv::threshold(small, paper, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // findContours traces nonzero regions, so when the background is brighter than Otsu's
    // threshold the mask is inverted to make the non-background side white.
    if (background > t) cv::bitwise_not(paper, paper);
    cv::findContours(paper, out.contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    out.searchSize = small.size();
    return out;
}

} // namespace tvscan
