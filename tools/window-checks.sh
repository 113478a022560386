# shellcheck shell=bash disable=SC2154
# The window's commands checked against what the command line writes, as
# steps that the end-to-end checks of vorlix (tools/test-window-e2e.sh) and
# of vorlix.exe under wine (tools/test-windows-window.sh) share. Sourced
# after tools/window-driver.sh, once the main window is found; the caller
# defines
#   program_path PATH   PATH as the program takes it (a Windows path under wine)
#   search ARGUMENT...  vorlix-search with those arguments, in the current folder
#   program_name        the program's name in what is printed
#   search_name         the command line's name in what is printed
# Paths given to the steps are the ones of this machine.

# The value of row `key` of the configuration `file` (CR LF lines).
row_value() {
    tr -d '\r' <"$1" | sed -n "s/^$2=//p" | head -1
}

# The Hits window's copy of a run's hits from the csv that vorlix-search
# writes for the same rows (the table form's columns): pointer offset,
# string offset, value, run and text, tab-separated, by pointer offset as
# the window first sorts them. The csv's rows of strings without a pointer
# have no line there.
hits_of_csv() {
    tr -d '\r' <"$1" | tail -n +2 | grep -v '^,' |
        sed -E 's/^([^,]*),([^,]*),[^,]*,"(.*)",([^,]*),([^,]*)$/\1\t\2\t\4\t\5\t\3/; s/""/"/g' |
        sort -s -t $'\t' -k1,1
}

# File > Export's CSV, JSON and Dump after a run (the Atlas script has a
# step of its own): each must write what `search ROWS --table TABLE
# --format F -o` writes. `rows` is a configuration with the run's rows.
check_exports() {
    local rows=$1 table=$2 folder=$3 item format letter name
    mkdir -p "$folder/expected"
    for item in csv:c:CSV json:j:JSON dump:d:Dump; do
        IFS=: read -r format letter name <<<"$item"
        (cd "$folder/expected" && search "$(program_path "$rows")" --table "$(program_path "$table")" \
            --format "$format" -o "hits.$format") >"$folder/search.log" 2>&1 ||
            fail "$search_name --format $format failed: $(cat "$folder/search.log")"
        [[ -s "$folder/expected/hits.$format" ]] || fail "$search_name --format $format wrote nothing"
        export_file "$letter" "$name" "$folder/expected/hits.$format" "$folder/hits.$format" \
            "$(program_path "$folder/hits.$format")"
        echo "$program_name: File > Export > $name writes the $(wc -c <"$folder/hits.$format") bytes of $search_name --format $format -o."
    done
}

# Search > Show hits...: every row selected and copied must be the hits of
# the csv `csv` of the same run, as hits_of_csv makes them.
check_hits() {
    local csv=$1 folder=$2 hits deadline copied="$2/hits-copied.txt"
    mkdir -p "$folder"
    hits_of_csv "$csv" >"$folder/hits-expected.txt"
    [[ -s "$folder/hits-expected.txt" ]] || fail "the csv $csv has no hit"
    menu_keys alt+s h
    hits=$(wait_window '^Hits$' 30)
    # A key that comes before the window has the keyboard is lost: the
    # table is clicked, all selected and copied until the clipboard has it.
    deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        focus_window "$hits"
        xdotool mousemove --window "$hits" 280 180 click 1 mousemove 0 0
        xdotool key ctrl+a ctrl+c
        if wait_clipboard "$copied" 5; then
            tr -d '\r' <"$copied" >"$copied.lf"
            cmp -s "$copied.lf" "$folder/hits-expected.txt" && break
        fi
        program_alive "copying the hits"
    done
    [[ -s "$copied" ]] || fail "Ctrl+C in the Hits window copied nothing within a minute"
    if ! cmp -s "$copied.lf" "$folder/hits-expected.txt"; then
        echo "What the Hits window copied (<) and the csv's hits (>), first differences:" >&2
        diff "$copied.lf" "$folder/hits-expected.txt" | head -10 >&2 || true
        fail "the Hits window shows other hits than $search_name --format csv"
    fi
    xdotool key Escape
    wait_gone "$hits" 30 "the Hits window"
    echo "$program_name: Search > Show hits... lists the $(grep -c . "$copied.lf") hits of $search_name --format csv, copied with Ctrl+C."
}

# Waits until the clipboard holds text, and writes it to `file`; answers
# false after `seconds`.
wait_clipboard() {
    local file=$1 deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        xclip -o -selection clipboard >"$file" 2>/dev/null && [[ -s "$file" ]] && return 0
        sleep 0.2
    done
    return 1
}

# Every shipped sample configuration, loaded from its folder with the
# program started elsewhere, and run: Save List must write what `search
# CONFIG -o` writes from yet another folder.
check_samples() {
    local samples=$1 folder=$2 config name count=0
    mkdir -p "$folder/expected"
    for config in "$samples"/sample*.cfg; do
        name=$(basename "$config" .cfg)
        (cd "$folder/expected" && search "$(program_path "$config")" -o "$name.txt") \
            >"$folder/search.log" 2>&1 || fail "$search_name $name.cfg failed: $(cat "$folder/search.log")"
        [[ -s "$folder/expected/$name.txt" ]] || fail "$search_name $name.cfg finds nothing"
        load_configuration "$(program_path "$config")"
        click_run
        save_list_until "$folder/expected/$name.txt" "$folder/$name.txt" "$(program_path "$folder/$name.txt")"
        count=$((count + 1))
    done
    ((count > 0)) || fail "no sample configuration in $samples"
    echo "$program_name: each of the $count sample configurations, loaded from $samples, lists what $search_name lists."
}

# On the initial rows, whose list is `initial_list`: Edit > All rows, then
# MinRun, the last of the rows it shows, set to `min_run` by typing into its
# cell; Run and Save List must then write what `search --set MinRun=N -o`
# writes. Then a number is typed into each row after the twelfth, the
# thirteenth row's 13 and so on, and Save configuration, which leaves out
# the rows still at their default, must save each row that the command
# line's --help names as a row after the twelfth, once, with the number of
# its place. All rows is turned off again; the rows typed in stay.
check_all_rows() {
    local initial_list=$1 min_run=$2 folder=$3 keys saved="$3/all.cfg" row count
    mkdir -p "$folder/expected"
    (cd "$folder/expected" && search --set "MinRun=$min_run" -o list.txt) >"$folder/search.log" 2>&1 ||
        fail "$search_name --set MinRun=$min_run failed: $(cat "$folder/search.log")"
    ! cmp -s "$folder/expected/list.txt" "$initial_list" ||
        fail "MinRun=$min_run lists what the initial rows list"
    keys=$(extra_row_keys)
    count=$(wc -l <<<"$keys")
    ((count > 1)) || fail "$search_name --help names no rows after the twelfth"
    menu_keys alt+e a
    # The first row's value cell, below the grid's title row (rows of 18
    # pixels from 32 down, the values from 106 across); Ctrl+End goes to the
    # last row, whose editor takes the typing.
    focus_window "$main"
    click 180 $((32 + 29))
    xdotool key ctrl+End ctrl+a
    xdotool type --delay 20 "$min_run"
    click_run
    save_list_until "$folder/expected/list.txt" "$folder/list.txt" "$(program_path "$folder/list.txt")"

    focus_window "$main"
    click 180 $((32 + 29))
    xdotool key ctrl+Home
    xdotool key --repeat 12 --delay 50 Down
    for ((row = 13; row < 13 + count; ++row)); do
        xdotool key ctrl+a
        xdotool type --delay 20 "$row"
        xdotool key Down
    done
    answer_file_dialog "$(program_path "$saved")" "Save configuration" menu_keys alt+e s
    wait_file "$saved" 30 "Save configuration"
    tr -d '\r' <"$saved" | tail -n +13 >"$folder/extra.txt"
    if ! cmp -s <(cut -d= -f1 "$folder/extra.txt" | sort) <(sort <<<"$keys") ||
        ! cmp -s <(cut -d= -f2- "$folder/extra.txt") <(seq 13 $((12 + count))); then
        echo "The rows after the twelfth saved; --help names: $(tr '\n' ' ' <<<"$keys")" >&2
        cat "$folder/extra.txt" >&2
        fail "All rows does not show every row after the twelfth, each taking what is typed"
    fi
    menu_keys alt+e a
    echo "$program_name: Edit > All rows shows the $count rows after the twelfth, each takes what is typed; MinRun=$min_run typed into its cell lists the $(grep -c . "$folder/list.txt") lines of $search_name --set MinRun=$min_run -o."
}

# The rows after the twelfth, as vorlix-search --help names them under
# --set: the words of two capitals or more, what the parentheses say left out.
extra_row_keys() {
    search --help 2>/dev/null | tr -d '\r' | tr -s ' \n' ' ' |
        grep -o -- '--set KEY=VALUE set one.*rows after the twelfth' |
        sed 's/rows after the twelfth.*//; s/([^)]*)//g' | grep -oE '[A-Z][a-z]+([A-Z][a-z]*)+' || true
}

# Search > Find text... on the whole of `image`, chosen with File > Select
# file: `word` typed, Enter to find, Enter to Use, the drafted table saved
# as `folder`/game.tbl. The table must hold the bytes of `search
# --find-text WORD -o game.cfg`'s game.tbl, and the rows that Use set, saved
# with Save configuration, the values of that game.cfg's rows.
check_find_text() {
    local image=$1 word=$2 folder=$3 expected="$3/expected" dialog before new deadline key windows
    mkdir -p "$expected"
    cp "$image" "$expected/"
    (cd "$expected" && search --find-text "$word" "$(basename "$image")" -o game.cfg) \
        >"$folder/search.log" 2>&1 || fail "$search_name --find-text failed: $(cat "$folder/search.log")"
    answer_file_dialog "$(program_path "$expected/$(basename "$image")")" "File > Select file" \
        menu_keys alt+f s
    windows=$(program_windows)
    menu_keys alt+s f
    dialog=$(wait_window '^Find text$' 30)
    focus_window "$dialog"
    xdotool type --delay 20 "$word"
    # Enter in the box finds; once the places are listed, the list has the
    # focus and Enter is Use, which asks where the table goes. Until then
    # Enter does nothing, so it is pressed again while no dialog shows.
    before=$(dialog_windows)
    deadline=$((SECONDS + 120))
    new=
    while [[ -z "$new" ]] && ((SECONDS < deadline)); do
        focus_window "$dialog"
        xdotool key Return
        new=$(wait_new_dialog_for "$before" 5)
    done
    [[ -n "$new" ]] || fail "Enter in the Find text dialog opened no save dialog within two minutes"
    focus_window "$new"
    xdotool key ctrl+a
    xdotool type --delay 20 "$(program_path "$folder/game.tbl")"
    xdotool key Return
    wait_gone "$new" 30 "the save dialog of the table"
    wait_gone "$dialog" 30 "the Find text dialog"
    wait_only "$windows" 30 "the Find text dialog"
    wait_file "$folder/game.tbl" 30 "Use"
    same_file "$folder/game.tbl" "$expected/game.tbl" "Find text's Use"
    answer_file_dialog "$(program_path "$folder/found.cfg")" "Save configuration" menu_keys alt+e s
    wait_file "$folder/found.cfg" 30 "Save configuration"
    for key in TextBlockOffset TextBlockSize StopData TextMultiply; do
        [[ "$(row_value "$folder/found.cfg" "$key")" == "$(row_value "$expected/game.cfg" "$key")" ]] ||
            fail "Use set $key=$(row_value "$folder/found.cfg" "$key"), $search_name -o game.cfg writes $key=$(row_value "$expected/game.cfg" "$key")"
    done
    # The command line's paths are relative to game.cfg's folder.
    [[ "$(row_value "$folder/found.cfg" File)" == "$(program_path "$expected/$(row_value "$expected/game.cfg" File)")" ]] ||
        fail "Use set File=$(row_value "$folder/found.cfg" File), not the searched file"
    [[ "$(row_value "$expected/game.cfg" TableFile)" == game.tbl &&
        "$(row_value "$folder/found.cfg" TableFile)" == "$(program_path "$folder/game.tbl")" ]] ||
        fail "Use set TableFile=$(row_value "$folder/found.cfg" TableFile), not the saved table"
    echo "$program_name: Search > Find text... \"$word\" and Use write the table of $search_name --find-text -o game.cfg byte for byte and set its rows: $(tr -d '\r' <"$expected/game.cfg" | grep -E '^Text|^Stop' | tr '\n' ' ')"
}

# Prints the id of a dialog that is not among `before`, once one shows;
# prints nothing after `seconds`.
wait_new_dialog_for() {
    local before=$1 deadline=$((SECONDS + $2)) id
    while ((SECONDS < deadline)); do
        for id in $(dialog_windows); do
            grep -qx "$id" <<<"$before" || { echo "$id"; return 0; }
        done
        program_alive "waiting for a dialog"
        sleep 0.2
    done
}
