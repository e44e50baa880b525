// Distance-field glyph images: edge estimates, coverage gradients, the anti-aliased
// distance transform, the normalised distance map and the cubic resample.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "qjcommon/distanceField.h"

namespace {

using Image = std::vector<double>;

// A w x h image of 0 with the rectangle [x0, x1) x [y0, y1) set to 1.
Image Block(int w, int h, int x0, int y0, int x1, int y1)
{
    Image image(static_cast<size_t>(w * h), 0.0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            image[static_cast<size_t>(y * w + x)] = 1.0;
    return image;
}

void ExpectImageNear(const Image& actual, const Image& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "pixel " << i;
}

} // namespace

TEST(DistanceField, EstimateEdgeOffsetFollowsTheOutlineThroughThePixel)
{
    // Axis-parallel outlines: half a pixel minus the coverage.
    EXPECT_DOUBLE_EQ(EstimateEdgeOffset(0, 1, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(EstimateEdgeOffset(1, 0, 0.75), -0.25);
    // A diagonal outline through the centre.
    EXPECT_NEAR(EstimateEdgeOffset(1, 1, 0.5), 0.0, 1e-15);
    // A corner cut off (low coverage) and a corner left over (high coverage).
    const double corner = 1.5 / std::sqrt(5.0) - std::sqrt(0.08);
    EXPECT_NEAR(corner, 0.388, 0.0005);
    EXPECT_NEAR(EstimateEdgeOffset(1, 2, 0.1), corner, 1e-12);
    EXPECT_NEAR(EstimateEdgeOffset(2, 1, 0.9), -corner, 1e-12);
    // Between the corners the offset is linear along the larger normal component.
    EXPECT_NEAR(EstimateEdgeOffset(1, 2, 0.5), 0.0, 1e-15);
}

TEST(DistanceField, CubicFilterWeightsAreMitchellNetravali)
{
    struct Case
    {
        float x, weight;
    };
    const Case cases[] = {{0.0f, 8.0f / 9.0f},   {0.5f, 0.5347222f}, {-0.5f, 0.5347222f}, {1.0f, 1.0f / 18.0f},
                          {-1.0f, 1.0f / 18.0f}, {1.5f, -0.0347222f}, {2.0f, 0.0f},       {2.5f, 0.0f},
                          {-7.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(CubicFilterWeight(c.x), c.weight, 1e-6f) << "x = " << c.x;
}

TEST(DistanceField, InterpolateCubic4ClampsToTheUnitRange)
{
    EXPECT_EQ(InterpolateCubic4(0.0f, -1, -1, -1, -1), 0.0f);
    EXPECT_EQ(InterpolateCubic4(-0.3f, 2, 2, 2, 2), 1.0f);
    // The weights sum to one wherever the point lies.
    EXPECT_NEAR(InterpolateCubic4(0.0f, 0.5f, 0.5f, 0.5f, 0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(InterpolateCubic4(-0.5f, 0.5f, 0.5f, 0.5f, 0.5f), 0.5f, 1e-6f);
    // At t = 0 the point is the second sample.
    EXPECT_NEAR(InterpolateCubic4(0.0f, 0, 1, 0, 0), 8.0f / 9.0f, 1e-6f);
    EXPECT_NEAR(InterpolateCubic4(-0.5f, 0, 0, 1, 0), 0.5347222f, 1e-6f);
    EXPECT_EQ(InterpolateCubic4(0.0f, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0), 0.0f);
}

TEST(DistanceField, ResampleWithEqualSizesCopies)
{
    const Image src = {0.25, -0.5, 1.75, 0.0, 0.5, 1.0};
    Image dst(6, 9.0);
    EXPECT_EQ(ResampleBicubic(src.data(), 3, 2, dst.data(), 3, 2), 0);
    EXPECT_EQ(dst, src);
}

TEST(DistanceField, ResampleFollowsTheDestinationPixelBetweenTheSamples)
{
    // Source columns 0 and 1, destination columns at 0, 0.5, 1 and 1.5 source pixels.
    const Image src = {0.0, 1.0};
    Image dst(4, 9.0);
    EXPECT_EQ(ResampleBicubic(src.data(), 2, 1, dst.data(), 4, 1), 0);
    ExpectImageNear(dst, {1.0 / 18.0, 0.5, 17.0 / 18.0, 1.0}, 1e-6);

    // A flat image stays flat in both directions.
    const Image flat(6, 0.25);
    Image bigger(35, 9.0);
    EXPECT_EQ(ResampleBicubic(flat.data(), 3, 2, bigger.data(), 7, 5), 0);
    ExpectImageNear(bigger, Image(35, 0.25), 1e-6);
    Image smaller(2, 9.0);
    EXPECT_EQ(ResampleBicubic(flat.data(), 3, 2, smaller.data(), 2, 1), 0);
    ExpectImageNear(smaller, Image(2, 0.25), 1e-6);
}

TEST(DistanceField, GradientOnlyAtInnerEdgePixels)
{
    // Left column covered, middle half covered, right column empty.
    const Image image = {1, 0.5, 0, 1, 0.5, 0, 1, 0.5, 0};
    Image gx(9, 9.0), gy(9, 9.0);
    ComputeCoverageGradient(image.data(), 3, 3, gx.data(), gy.data());
    for (size_t i = 0; i < 9; ++i) {
        if (i == 4)
            continue;
        EXPECT_EQ(gx[i], 9.0) << i;
        EXPECT_EQ(gy[i], 9.0) << i;
    }
    EXPECT_DOUBLE_EQ(gx[4], -1.0);
    EXPECT_NEAR(gy[4], 0.0, 1e-15);

    // Two rows: no pixel lies off the border.
    Image gx2(6, 9.0), gy2(6, 9.0);
    ComputeCoverageGradient(image.data(), 3, 2, gx2.data(), gy2.data());
    EXPECT_EQ(gx2, Image(6, 9.0));
    EXPECT_EQ(gy2, Image(6, 9.0));
}

TEST(DistanceField, TransformMeasuresFromTheOutline)
{
    // One covered pixel in the middle of a 5 x 5 image.
    const Image image = Block(5, 5, 2, 2, 3, 3);
    const Image zeros(25, 0.0);
    std::vector<int16_t> ox(25, 99), oy(25, 99);
    Image dist(25, -9.0);
    AntiAliasedDistanceTransform(image.data(), zeros.data(), zeros.data(), 5, 5, ox.data(), oy.data(), dist.data());
    EXPECT_EQ(dist[12], 0.0);
    // Beside the pixel: one pixel to it less half a pixel to its side.
    EXPECT_DOUBLE_EQ(dist[11], 0.5);
    EXPECT_DOUBLE_EQ(dist[7], 0.5);
    EXPECT_NEAR(dist[6], std::sqrt(2.0) / 2.0, 1e-12);
    EXPECT_NEAR(dist[0], std::sqrt(8.0) - std::sqrt(2.0) / 2.0, 1e-12);
    // Every pixel's offsets address the covered pixel.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(i - ox[static_cast<size_t>(i)] - oy[static_cast<size_t>(i)] * 5, 12) << i;

    // Nothing covered: nothing is reached.
    AntiAliasedDistanceTransform(zeros.data(), zeros.data(), zeros.data(), 5, 5, ox.data(), oy.data(), dist.data());
    EXPECT_EQ(dist, Image(25, 1000000.0));
}

TEST(DistanceField, MapOfABlock)
{
    Image image = Block(7, 7, 2, 2, 5, 5);
    MakeDistanceMap(image.data(), 7, 7);
    const double diagonal = (1.5 + std::sqrt(2.0) - std::sqrt(2.0) / 2.0) / 3.0;
    EXPECT_NEAR(diagonal, 0.736, 0.0005);
    Image expected(49, 1.0);
    for (int y = 1; y <= 5; ++y)
        for (int x = 1; x <= 5; ++x) {
            const bool edgeX = x == 1 || x == 5, edgeY = y == 1 || y == 5;
            const bool inBlock = !edgeX && !edgeY;
            double v = edgeX && edgeY ? diagonal : 2.0 / 3.0;
            if (inBlock)
                v = x == 3 && y == 3 ? 0.0 : 1.0 / 3.0;
            expected[static_cast<size_t>(y * 7 + x)] = v;
        }
    ExpectImageNear(image, expected, 1e-9);
}

TEST(DistanceField, MapOfFullHeightLines)
{
    for (const int lineWidth : {1, 2}) {
        Image image = Block(6, 5, 2, 0, 2 + lineWidth, 5);
        const Image line = image;
        MakeDistanceMap(image.data(), 6, 5);
        for (size_t i = 0; i < image.size(); ++i)
            EXPECT_NEAR(image[i], line[i] == 1.0 ? 0.0 : 1.0, 1e-12) << "width " << lineWidth << ", pixel " << i;
    }
}

TEST(DistanceField, MapOfUniformImages)
{
    Image empty(12, 0.0);
    MakeDistanceMap(empty.data(), 4, 3);
    EXPECT_EQ(empty, Image(12, 1.0));
    Image full(12, 1.0);
    MakeDistanceMap(full.data(), 4, 3);
    EXPECT_EQ(full, Image(12, 0.0));
}

TEST(DistanceField, MapWithoutInteriorCentresOnTheOutline)
{
    // A half-covered pixel alone: its difference is 0 and the smallest one, every other is 1.
    Image dot = {0, 0, 0, 0, 0.5, 0, 0, 0, 0};
    MakeDistanceMap(dot.data(), 3, 3);
    EXPECT_EQ(dot, (Image{1, 1, 1, 1, 0.5, 1, 1, 1, 1}));
    Image half(6, 0.5);
    MakeDistanceMap(half.data(), 3, 2);
    EXPECT_EQ(half, Image(6, 0.5));
}

TEST(DistanceField, NarrowOrHugeImagesStayUnchanged)
{
    Image column = {0.0, 1.0, 0.5};
    MakeDistanceMap(column.data(), 1, 3);
    EXPECT_EQ(column, (Image{0.0, 1.0, 0.5}));
    std::vector<int16_t> ox(3, 7), oy(3, 7);
    Image dist(3, -9.0);
    AntiAliasedDistanceTransform(column.data(), column.data(), column.data(), 1, 3, ox.data(), oy.data(),
                                 dist.data());
    EXPECT_EQ(dist, Image(3, -9.0));
    EXPECT_EQ(ox, std::vector<int16_t>(3, 7));

    // Wider than 16-bit offsets reach.
    Image wide = Block(32769, 2, 0, 0, 1, 2);
    const Image before = wide;
    MakeDistanceMap(wide.data(), 32769, 2);
    EXPECT_EQ(wide, before);
}
