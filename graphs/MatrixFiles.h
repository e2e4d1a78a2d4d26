#pragma once
// The graph window's data in files: "Загрузить матрицу из CSV…" and
// "Сохранить матрицу в CSV…" in the matrix grid's context menu (the format is
// in core/MatrixCsv.h), and "Сохранить журнал…" in the log's. A file that does
// not read whole changes nothing in the grids.

namespace graphs {

class TForm1;

void installMatrixFiles(TForm1& window);

inline constexpr const char* MatrixCsvCaption = "Матрица в CSV";

} // namespace graphs
