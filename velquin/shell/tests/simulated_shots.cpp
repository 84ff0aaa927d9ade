/*
 * Paints 403 made-up shots, 0.9 degrees apart, through one ScanConverter into the image. That
 * covers a full turn, and the last two shots fill the echo history. A fixed-seed generator makes
 * the speckle, so the picture comes out the same on every run.
 */
#include "simulated_shots.h"

#include "display/scan_converter.h"
#include "display/sonar_image.h"
#include "display/trig_tables.h"

#include <array>
#include <cmath>
#include <cstdint>

void paintSimulatedTurn(SonarImage& image, const CSonarBitmap& colours, double zoom)
{
    static const TrigTables trig;
    const ScanConverter converter(trig, colours);
    ScanParameters shot;
    shot.zoom = zoom;
    shot.rangeMetres = 1.0;
    shot.rangeCode = 10;
    shot.profileDispMode = 4;
    shot.pointSize = 1;
    shot.pointsColour = colourValue(250, 250, 250);

    // Three 640-sample lines rotate: each step overwrites the oldest one and passes it as l2, with
    // the two before it as l0 and l1.
    std::array<std::array<std::uint8_t, 640>, 3> lines{};
    unsigned seed = 12345;
    for (int step = 0; step < 403; ++step) { // two extra shots fill the echo history
        // At angle 0 the wall sits at sample 170, that is 150 + 20 × cos 0 + 4 × sin 0.
        const double angle = step * 0.9;
        // An oval wall: nearer at the sides, with a little ripple.
        const int wall =
            static_cast<int>(150 + 20 * std::cos(2 * angle * 3.1415926 / 180) + 4 * std::sin(angle * 0.3));
        auto& line = lines[static_cast<size_t>(step % 3)];
        for (int s = 0; s < 640; ++s) {
            seed = seed * 1103515245u + 12345u;
            // Speckle runs from 0 to 11. Within three samples of the wall the level falls from 110
            // by 8 per sample; beyond the wall 30 is added, and samples 41 to 49 get 40 more.
            int level = static_cast<int>((seed >> 16) % 12);
            if (std::abs(s - wall) < 4)
                level = 110 - 8 * std::abs(s - wall);
            else if (s > wall)
                level += 30;
            else if (s > 40 && s < 50)
                level += 40;
            line[static_cast<size_t>(s)] = static_cast<std::uint8_t>(level);
        }
        shot.headAngle = angle;
        EchoLines echo;
        echo.l0 = lines[static_cast<size_t>((step + 1) % 3)].data();
        echo.l1 = lines[static_cast<size_t>((step + 2) % 3)].data();
        echo.l2 = line.data();
        echo.length = 640;
        ProfileSample profile;
        // The profile range is eight times the wall sample, e.g. 1360 for a wall at 170.
        profile.rawRange = wall * 0.004 / 0.0005;
        profile.angle = angle;
        converter.paint(shot, echo, profile, image);
    }
}
