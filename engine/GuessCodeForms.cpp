/*
 * Finds 16-bit pointers held in code operands rather than in tables. The numbers each code form
 * holds in the block are collected once per form; every form is then paired with every usable map.
 * For a pair, differences between string addresses and numbers vote for references, and the few
 * leaders are recounted over all the addresses. A leader becomes a proposal when it beats both
 * random numbers and its neighbouring references. All of this arithmetic is modulo 2^16.
 */
#include "engine/GuessCodeForms.h"

#include "engine/CodeForms.h"
#include "engine/GuessParallel.h"
#include "engine/GuessStats.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Size of every table indexed by a number, an address's low half or a reference; it has to agree
// with the 0xFFFF masks below.
constexpr uint32_t kValueCount = 1u << 16;
// String addresses that vote, and the references counted of their votes.
constexpr size_t kAnchors = 1024;
constexpr size_t kLeadersPerMap = 4;

// The distinct numbers of `form` in the block, and how many it holds.
std::vector<uint32_t> FormNumbers(const TGuessFacts& facts, const TGuessCodeForm& form,
                                  int64_t& numbers) {
    TCodeFormat format;
    // Whatever is not ImmediatePair is read as Operand, so a further form in kGuessCodeForms needs
    // its own case here.
    format.Form =
        form.Form == TPtrForm::ImmediatePair ? TCodeForm::ImmediatePair : TCodeForm::Operand;
    format.PtrSize = 2;
    format.CodeWindow = form.CodeWindow;
    for (uint8_t opcode : form.Opcodes)
        format.Opcodes[opcode] = true;
    const int64_t size = facts.Data.PtrBlockSize;
    std::vector<TCodePointer> found;
    FindCodePointers({facts.Data.PtrBlock, size, 0, size}, format, {0, UINT32_MAX}, found);
    // Taken before duplicates go: this total is only passed on in the proposal, while the chance
    // below rests on the distinct numbers.
    numbers = static_cast<int64_t>(found.size());
    std::vector<uint32_t> values;
    values.reserve(found.size());
    for (const TCodePointer& pointer : found)
        values.push_back(pointer.Value & 0xFFFF);
    SortUnique(values);
    return values;
}

} // namespace

std::vector<int> CodeFormMaps(const TGuessFacts& facts) {
    std::vector<int> maps;
    if (facts.Data.PtrBlockOffset != 0 || facts.Data.PtrBlockSize > kMostCodeBlock)
        return maps;
    for (int m = 0; m < static_cast<int>(kGuessMaps.size()); ++m)
        if (facts.Summary[m].Strings >= 2 && !facts.Summary[m].LeftOut)
            maps.push_back(m);
    return maps;
}

std::vector<TCodeProposal> ProposeCodeForms(const TGuessFacts& facts) {
    std::vector<TCodeProposal> proposals;
    const std::vector<int> maps = CodeFormMaps(facts);
    if (maps.empty())
        return proposals;
    const size_t forms = kGuessCodeForms.size();
    // Every reference of every pair is one trial, so more forms or maps mean more chances of a
    // false alarm: 2 forms and 3 maps make 393216.
    const double trials = double{kValueCount} * static_cast<double>(forms * maps.size());
    // Each form's numbers, then each form and map, on all cores.
    std::vector<std::vector<uint32_t>> formValues(forms);
    std::vector<std::vector<bool>> formIsValue(forms);
    std::vector<int64_t> formNumbers(forms, 0);
    // Each call writes only the elements of its own form, so the cores share nothing; the second
    // loop reads these tables and must come after.
    ForEachOnCores(forms, [&](size_t f) {
        formValues[f] = FormNumbers(facts, kGuessCodeForms[f], formNumbers[f]);
        formIsValue[f].assign(kValueCount, false);
        for (uint32_t value : formValues[f])
            formIsValue[f][value] = true;
    });
    std::vector<std::vector<TCodeProposal>> each(forms * maps.size());
    ForEachOnCores(each.size(), [&](size_t k) {
        // With 3 maps, k = 4 is form 1 and the second usable map.
        const size_t f = k / maps.size();
        const int m = maps[k % maps.size()];
        const std::vector<uint32_t>& values = formValues[f];
        const std::vector<bool>& isValue = formIsValue[f];
        const int64_t numbers = formNumbers[f];
        // A pair skipped here leaves its list empty, so after a stop the result covers only some
        // pairs.
        if (values.empty() || facts.Stop())
            return;
        std::vector<uint32_t> counts(kValueCount, 0);
        // The addresses' low 16 bits, each once, with one full address each.
        std::vector<uint32_t> full(kValueCount, 0);
        std::vector<bool> seen(kValueCount, false);
        std::vector<uint32_t> lows;
        for (uint32_t address : MapStrings(facts.Strings, facts.MappingOf(m)).Address) {
            const uint32_t low = address & 0xFFFF;
            // $018000 and $028000 share the low half $8000: it counts once, and the address met
            // first is kept for Target.
            if (!seen[low]) {
                seen[low] = true;
                full[low] = address;
                lows.push_back(low);
            }
        }
        // A spread of the addresses votes, as the anchors of the
        // tables' votes do; each leader is then counted over them all.
        const std::vector<uint32_t> anchors = Spread(lows, kAnchors);
        // A number points at an address when number + reference equals its low half, so each pair
        // votes for the difference: low $8010 and number $0010 give $8000, while low $0010 and
        // number $C010 wrap to $4000.
        for (uint32_t value : values)
            for (uint32_t low : anchors)
                ++counts[(low - value) & 0xFFFF];
        // The vote turned round: one lookup per address asks whether the number it would need is
        // present. The mask also lets a neighbour's reference run past either end of the 16-bit
        // range.
        const auto stringsAt = [&](uint32_t reference) {
            int64_t strings = 0;
            for (uint32_t low : lows)
                strings += isValue[(low - reference) & 0xFFFF];
            return strings;
        };
        const int64_t strings = facts.Summary[m].Strings;
        const double hitChance = ChanceOfPointers(1, 2, static_cast<int64_t>(values.size()));
        const int64_t threshold =
            ThresholdOf(strings, hitChance, trials, facts.Settings.FalseAlarm);
        std::vector<uint32_t> order(kValueCount);
        for (uint32_t r = 0; r < kValueCount; ++r)
            order[r] = r;
        std::partial_sort(order.begin(), order.begin() + kLeadersPerMap, order.end(),
                          [&](uint32_t a, uint32_t b) {
                              // Equal votes go to the smaller reference, which keeps the choice of
                              // leaders the same from run to run.
                              return counts[a] != counts[b] ? counts[a] > counts[b] : a < b;
                          });
        for (size_t leader = 0; leader < kLeadersPerMap; ++leader) {
            const uint32_t reference = order[leader];
            const int64_t found = stringsAt(reference);
            double near = 0;
            for (uint32_t offset : facts.NeighbourOffsets(m))
                near = std::max(near, static_cast<double>(stringsAt(reference + offset)));
            // The second bar grows with the best neighbour: at near = 100 it is 100 + 10 *
            // CrowdSigmas + CrowdSlack.
            if (found < threshold ||
                static_cast<double>(found) <
                    near + facts.Settings.CrowdSigmas * std::sqrt(near) + facts.Settings.CrowdSlack)
                continue;
            uint32_t target = 0;
            for (uint32_t low : lows)
                if (isValue[(low - reference) & 0xFFFF]) {
                    target = full[low];
                    break;
                }
            each[k].push_back({f, m, reference, target, numbers, found});
        }
    });
    // Joined by pair and not by which core finished first; the stable sort then keeps that order
    // among equal counts.
    for (const std::vector<TCodeProposal>& some : each)
        proposals.insert(proposals.end(), some.begin(), some.end());
    std::stable_sort(
        proposals.begin(), proposals.end(),
        [](const TCodeProposal& a, const TCodeProposal& b) { return a.Strings > b.Strings; });
    return proposals;
}
