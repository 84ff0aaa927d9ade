#pragma once

class QString;
struct PipeReport;

// Renders the report's pictures with Qt Charts into report.profilePicture (diameters,
// ovality and fill depth along the run, limits as lines) and report.worstPicture (the
// worst-ovality and the deepest-fill sections over the nominal shape and the fitted
// circle, with their figures). Needs a QApplication and runs on its thread; the
// pictures are saved through save files. False with error set when one cannot be
// written.
bool writeReportPictures(const PipeReport& report, QString* error);
