#pragma once
// What both media's scans do alike before they know what they look at: a picture file decoded to 8-bit
// grey, the level of what lies around the medium, and the outlines of the paper at a size small enough to
// search quickly. Each medium then decides which outlines are its own (a card's aspect, a strip's length)
// and reads its holes itself.
#include <QString>

#include <vector>

#include <opencv2/core.hpp>

namespace tvscan {

// Any picture as 8-bit grey: colour is dropped, 16-bit samples scaled down, other depths stretched to the
// full range. An empty picture stays empty.
cv::Mat greyOf(const cv::Mat& picture);

// The median of the values (reordered in place); 0 for none.
double medianOf(std::vector<uchar>& values);

// The level of what lies around the media: the median of the picture's outer ring (1 % of its smaller
// side, at least a pixel).
double borderLevel(const cv::Mat& grey);

// Appends the pixels of the rectangle x0..x1, y0..y1 (rounded, clipped to the picture; nothing when it
// lies outside) to values.
void collectPixels(const cv::Mat& grey, double x0, double x1, double y0, double y1,
                   std::vector<uchar>* values);

// The picture file decoded to grey (PNG, JPEG, TIFF, PNM). False, with the reason, when it cannot be read.
bool readPictureFile(const QString& path, cv::Mat* grey, QString* why);

// The outer outlines of whatever is not background, found at a size whose longer side is at most
// searchSide (after a light median blur, thresholded by Otsu's method on the side away from the
// background). The picture itself is left as it is.
struct PaperShapes {
    std::vector<std::vector<cv::Point>> contours; // at the search size
    cv::Size searchSize;
    double scale = 1.0; // search pixels per picture pixel (at most 1)

    // A rectangle found at the search size, in the picture's pixels.
    cv::RotatedRect inPicture(const cv::RotatedRect& r) const {
        return cv::RotatedRect(r.center / scale, cv::Size2f(r.size.width / scale, r.size.height / scale),
                               r.angle);
    }
};
PaperShapes paperShapes(const cv::Mat& grey, double background, int searchSide);

} // namespace tvscan
