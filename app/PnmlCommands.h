#pragma once
// "Экспорт в PNML…", "Импорт из PNML…" and "Анализ файла PNML…" in the "Анализ"
// menu. Export writes the built net (its initial marking) as a PNML P/T net and
// is enabled while a net exists; import turns a PNML file into description
// text, refusing what the description cannot say, and hands it to the editor
// as Open would; the analysis of a file reads a model of any size and opens
// its report beside the editor, which it leaves alone.

class QAction;

namespace app {

class TFormP;

void installPnmlCommands(TFormP& window);

// The texts of the boxes, for tests.
inline constexpr const char* PnmlExportCaption = "Экспорт в PNML";
inline constexpr const char* PnmlImportCaption = "Импорт из PNML";
inline constexpr const char* PnmlAnalyseCaption = "Анализ файла PNML";

} // namespace app
