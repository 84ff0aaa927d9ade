#pragma once

class CSonarBitmap;
class SonarImage;

// Paints a full turn of made-up shots into the image: a pipe wall at about 60 % of the
// range, a weaker inner echo and some speckle, with profile points on the wall.
void paintSimulatedTurn(SonarImage& image, const CSonarBitmap& colours, double zoom = 1.0);
