/*
 * Drives one text walk through the sink of the wanted output format. WriteFormat finds the
 * format's function in a table; that function builds its sink on the stack and passes it to
 * WalkInto, which runs WalkText and then the sink's Finish. When the job asks for a hit count, a
 * forwarding sink stands between the walk and the format's own. AtlasFormatRefusal writes nothing:
 * it only answers why the insertion script cannot be made.
 */
#include "core/ExportFormat.h"

#include "core/Exports.h"
#include "core/ScriptExport.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace {

// Counts the hits on their way to the format's sink.
class TCountingSink final : public THitSink {
public:
    TCountingSink(THitSink& sink, size_t& hits) : sink_(sink), hits_(hits) {}
    void Expect(size_t starts, size_t hits) override { sink_.Expect(starts, hits); }
    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override {
        return sink_.Begin(textIndex, stringOffset);
    }
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) override {
        // Counted before it is passed on, so a hit whose write throws is still in the count.
        ++hits_;
        sink_.Hit(pointerOffset, value, run);
    }
    void End(bool scanFoundNothing) override { sink_.End(scanFoundNothing); }

private:
    THitSink& sink_;
    size_t& hits_;
};

// Walks the text into `sink`, then has it write what it holds back. The
// result lines found before an error stay.
template <class TSink>
void WalkInto(const TExportJob& job, TSink& sink) {
    try {
        if (job.Hits) {
            TCountingSink counted(sink, *job.Hits);
            WalkText(job.Data, counted, job.Run);
        } else {
            WalkText(job.Data, sink, job.Run);
        }
    } catch (...) {
        // Each list line is complete in itself, so the held ones are still written after a failed
        // walk. The other sinks get no Finish here: for json it would close the array and make a
        // broken-off report look whole.
        if constexpr (std::is_same_v<TSink, TListSink>)
            sink.Finish();
        throw;
    }
    if constexpr (requires { sink.Finish(); })
        sink.Finish();
}

int64_t ExportList(const TExportJob& job, TTextOutput& out) {
    TListSink sink(out, job.LineEnd, job.NotFoundText);
    WalkInto(job, sink);
    return 0;
}

template <TReportSink::TReport kReport>
int64_t ExportReport(const TExportJob& job, TTextOutput& out) {
    TReportSink sink(kReport, out, job.Data, job.Text, job.Table, job.NotFoundText);
    WalkInto(job, sink);
    return 0;
}

template <TScriptSink::TScript kScript>
int64_t ExportScript(const TExportJob& job, TTextOutput& out) {
    // Declared before the sink, so it outlives it. A job without a table shows its texts through
    // AsciiTable.
    const TTextTable shown = job.Table ? *job.Table : AsciiTable();
    if constexpr (kScript == TScriptSink::TScript::Atlas)
        out.Write(AtlasHeader(job.Data, job.Data.AddressMapping, job.TablePath));
    TScriptSink sink(kScript, shown, job.Data, out, &job.Run);
    WalkInto(job, sink);
    return sink.SharedPointers();
}

// Every format and the sink that writes it.
constexpr struct {
    TOutputFormat Format;
    int64_t (*Write)(const TExportJob& job, TTextOutput& out);
} kExports[] = {
    {TOutputFormat::Plain, ExportList},
    {TOutputFormat::Csv, ExportReport<TReportSink::TReport::Csv>},
    {TOutputFormat::Json, ExportReport<TReportSink::TReport::Json>},
    {TOutputFormat::Atlas, ExportScript<TScriptSink::TScript::Atlas>},
    {TOutputFormat::Dump, ExportScript<TScriptSink::TScript::Dump>},
};

} // namespace

int64_t WriteFormat(const TExportJob& job, TTextOutput& out) {
    // Each TOutputFormat value has its row in kExports, so the match is used without a test for
    // the end; a new format needs its row there first.
    const auto entry = std::find_if(std::begin(kExports), std::end(kExports),
                                    [&](const auto& e) { return e.Format == job.Format; });
    return entry->Write(job, out);
}

std::string AtlasFormatRefusal(const std::string& tablePath, const TSearchData& data) {
    if (tablePath.empty())
        return "--format atlas needs --table FILE.tbl: the inserter encodes the script's text "
               "through it";
    if (tablePath.find('"') != std::string::npos)
        return "--format atlas: the table's name \"" + tablePath +
               "\" holds a quote, which the script cannot name";
    // An empty answer means the script can be written, so the prefix goes only before a real
    // refusal.
    const std::string refusal = AtlasRefusal(data, data.AddressMapping);
    return refusal.empty() ? refusal : "--format atlas: " + refusal;
}
