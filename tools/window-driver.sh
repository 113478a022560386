# shellcheck shell=bash disable=SC2154,SC2034
# Drives a real Vorlix window on a virtual X display with xdotool, as a user
# would: menus from the keyboard, the tool bar with the mouse, file dialogs
# by typing a path. Sourced by the end-to-end checks of vorlix
# (tools/test-window-e2e.sh) and of vorlix.exe under wine
# (tools/test-windows-window.sh), which set before calling anything:
#   check_name    what a failure is reported as
#   work          a folder for the display's number and the logs
#   window_class  the X class of the program's windows, a regular expression
#   program_log   where the program's output goes (printed on a failure)
# and then start the program after start_display (which sets xvfb_pid),
# with its id in program_pid. find_main sets main and menu_height, the
# pixels of the menu bar above the client area in the main window.
# Every wait has a timeout; a failure says what it waited for, lists the
# windows on the display and the end of the program's output.

# The client area of the main window below its menu bar (TForm1).
readonly kClientHeight=351

fail() {
    echo "FAIL: $check_name: $*" >&2
    show_windows >&2
    if [[ -n "${program_log:-}" && -s "$program_log" ]]; then
        echo "The program printed:" >&2
        tail -20 "$program_log" >&2
    fi
    exit 1
}

# Every visible window of the program: id, size and title.
show_windows() {
    local id
    echo "Windows of the program on the display:"
    for id in $(program_windows); do
        echo "  $id $(window_size "$id") \"$(xdotool getwindowname "$id" 2>/dev/null || true)\""
    done
}

# The visible windows of the program, one id a line.
program_windows() {
    xdotool search --onlyvisible --class "$window_class" 2>/dev/null || true
}

window_size() {
    xdotool getwindowgeometry --shell "$1" 2>/dev/null |
        awk -F= '/WIDTH/ {w = $2} /HEIGHT/ {h = $2} END {print w + 0, h + 0}'
}

# Starts Xvfb on the first free display number and exports DISPLAY.
start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    local _
    for _ in $(seq 100); do
        [[ -s "$work/display" ]] && break
        sleep 0.1
    done
    [[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=":$(head -1 "$work/display")"
    export DISPLAY
}

# Fails unless the program still runs.
program_alive() {
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while $1"
}

# Prints the id of the first visible window of the program whose title
# matches `pattern`, once there is one; fails after `seconds`.
wait_window() {
    local pattern=$1 seconds=$2 id deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        id=$(grep -xF -f <(program_windows) <(xdotool search --onlyvisible --name "$pattern" 2>/dev/null) |
            head -1 || true)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        program_alive "waiting for a window \"$pattern\""
        sleep 0.2
    done
    fail "no window \"$pattern\" within $seconds s"
}

# Waits until the window `id` is gone; fails after `seconds`.
wait_gone() {
    local id=$1 seconds=$2 what=$3 deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        program_windows | grep -qx "$id" || return 0
        program_alive "waiting for $what to close"
        sleep 0.2
    done
    fail "$what did not close within $seconds s"
}

# The program's visible windows of at least 300 x 200 pixels (no menu, no
# tool tip), one id a line.
dialog_windows() {
    local id w h
    for id in $(program_windows); do
        read -r w h < <(window_size "$id")
        ((w >= 300 && h >= 200)) && echo "$id"
    done
    return 0
}

# Prints the id of a dialog that is not among the windows in `before` (one
# id a line), once one shows; fails after `seconds`. Wine's file dialogs
# have no title on a display without a window manager, so a dialog is known
# by being new.
wait_new_dialog() {
    local before=$1 seconds=$2 what=$3 id deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        for id in $(dialog_windows); do
            grep -qx "$id" <<<"$before" || { echo "$id"; return 0; }
        done
        program_alive "waiting for $what"
        sleep 0.2
    done
    fail "$what did not open within $seconds s"
}

# Gives `id` the keyboard and waits until the display says it has it; a
# window whose focus goes to a child of its own (wine's) is taken as it is.
focus_window() {
    local id=$1 _
    xdotool windowfocus "$id" 2>/dev/null || true
    for _ in $(seq 25); do
        [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$id" ]] && return 0
        sleep 0.2
    done
}

# Finds the main window, checks its client size and sets main and
# menu_height. Without a window manager the X window of the main window is
# its client area with the menu bar on top.
find_main() {
    local seconds=$1 width height
    main=$(wait_window '^Vorlix' "$seconds")
    read -r width height < <(window_size "$main")
    ((width == 448 && height > kClientHeight)) ||
        fail "the window is $width x $height pixels, not 448 wide with a menu bar over $kClientHeight"
    menu_height=$((height - kClientHeight))
}

# Clicks at `x`,`y` of the main window's client area, then moves the
# pointer off the window, where it shows no tool tip.
click() {
    xdotool mousemove --window "$main" "$1" $(($2 + menu_height)) click 1 mousemove 0 0
}

# Tool bar buttons, by their left edge in the client area.
click_run() { click 52 13; }
click_save_list() { click 107 13; }

# Prints the id of a visible window of the program that is not among
# `before` (one id a line) and not `previous`, once there is one; answers
# false after `seconds`.
wait_popup() {
    local before=$1 previous=$2 deadline=$((SECONDS + $3)) id
    while ((SECONDS < deadline)); do
        for id in $(program_windows); do
            [[ "$id" == "$previous" ]] && continue
            grep -qx "$id" <<<"$before" || { echo "$id"; return 0; }
        done
        program_alive "waiting for a menu"
        sleep 0.1
    done
    return 1
}

# Opens a menu of the menu bar with `key` (Alt and its letter) and waits
# for it to show. A key that comes before the window has taken the keyboard
# is lost, so the key is pressed again while no menu shows.
open_menu() {
    local key=$1 before attempt
    before=$(program_windows)
    for attempt in 1 2 3; do
        focus_window "$main"
        xdotool key "$key"
        wait_popup "$before" "" 5 >/dev/null && return 0
        echo "$key opened no menu within 5 s; once more" >&2
        xdotool key Escape
    done
    fail "$key opened no menu, three times"
}

# Opens a menu with `key` and presses `keys` in it: the letters of its items.
menu_keys() {
    open_menu "$1"
    shift
    xdotool key --delay 100 "$@"
}

# Answers the file dialog that `action` opens with `path` (as the program
# takes it: a Windows path under wine), which goes into the name box, and
# waits until the dialog has closed.
answer_file_dialog() {
    local path=$1 what=$2 before windows dialog
    shift 2
    before=$(dialog_windows)
    windows=$(program_windows)
    "$@"
    dialog=$(wait_new_dialog "$before" 30 "the dialog of $what")
    focus_window "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 20 "$path"
    xdotool key Return
    wait_gone "$dialog" 30 "the dialog of $what"
    wait_only "$windows" 30 "the dialog of $what"
}

# Waits until the program shows no window that is not among `windows` (one
# id a line): the completion list of a file dialog's name box may show a
# moment after the dialog has closed, and a click meant for the main
# window would only close it.
wait_only() {
    local windows=$1 seconds=$2 what=$3 id extra deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        extra=
        for id in $(program_windows); do
            grep -qx "$id" <<<"$windows" || extra=$id
        done
        [[ -z "$extra" ]] && return 0
        program_alive "waiting for the windows of $what to close"
        sleep 0.1
    done
    fail "a window of $what still shows $seconds s after it closed"
}

# Waits until `file` exists and is no longer being written.
wait_file() {
    local file=$1 seconds=$2 what=$3 size=-1 deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        if [[ -e "$file" ]]; then
            local now
            now=$(stat -c %s "$file")
            ((now == size)) && return 0
            size=$now
        fi
        program_alive "waiting for $what"
        sleep 0.2
    done
    fail "$what wrote no $file within $seconds s"
}

# Saves the list with Save List into `saved` (named `typed` in the dialog)
# until it equals `expected`: a list saved before the search has ended
# differs. The list may be whole a moment before the search ends, while
# Run is still off, so the search's end is waited for too.
save_list_until() {
    local expected=$1 saved=$2 typed=$3 attempt
    for attempt in 1 2 3 4 5; do
        rm -f "$saved"
        answer_file_dialog "$typed" "Save List" click_save_list
        wait_file "$saved" 30 "Save List"
        cmp -s "$saved" "$expected" && { wait_search_end 60; return 0; }
        sleep "$attempt"
    done
    same_file "$saved" "$expected" "Save List"
}

# Prints the id of the first visible window of the program whose title
# matches `pattern`, once there is one; answers false after `seconds`.
find_window() {
    local pattern=$1 id deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        id=$(grep -xF -f <(program_windows) <(xdotool search --onlyvisible --name "$pattern" 2>/dev/null) |
            head -1 || true)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# Closes the dialog `id` with Esc, pressed again while it shows.
close_with_escape() {
    local id=$1 what=$2 deadline=$((SECONDS + 30)) _
    while ((SECONDS < deadline)); do
        focus_window "$id"
        xdotool key Escape
        for _ in $(seq 10); do
            program_windows | grep -qx "$id" || return 0
            sleep 0.2
        done
        program_alive "waiting for $what to close"
    done
    fail "Esc did not close $what within 30 s"
}

# Waits until no search runs: Search > Find text..., which is off while
# one runs, then opens its dialog, and Esc closes it again. No window shows
# when a search ends but the result box itself.
wait_search_end() {
    local seconds=$1 deadline=$((SECONDS + $1)) dialog
    while ((SECONDS < deadline)); do
        menu_keys alt+s f
        if dialog=$(find_window '^Find text$' 3); then
            close_with_escape "$dialog" "the Find text dialog"
            return 0
        fi
        program_alive "waiting for the search to end"
        # The menu, still open over the item that is off.
        xdotool key Escape
    done
    fail "the search did not end within $seconds s"
}

# Fails unless `file` has the bytes of `expected`, showing the first
# differing lines.
same_file() {
    local file=$1 expected=$2 what=$3
    cmp -s "$file" "$expected" && return 0
    echo "What $what wrote (<) and $(basename "$expected") (>), first differences:" >&2
    diff <(tr -d '\r' <"$file") <(tr -d '\r' <"$expected") | head -10 >&2 || true
    fail "$what wrote other bytes than $(basename "$expected") ($(cmp "$file" "$expected" 2>&1))"
}

# File > Export > the item of `letter`, `what`, into `saved` (named
# `typed` in the dialog), which must then equal `expected`. The exports are
# disabled while a search runs, so this follows a check that it has ended.
export_file() {
    local letter=$1 what=$2 expected=$3 saved=$4 typed=$5
    rm -f "$saved"
    answer_file_dialog "$typed" "File > Export > $what" menu_keys alt+f e "$letter"
    wait_file "$saved" 30 "Export > $what"
    same_file "$saved" "$expected" "Export > $what"
}

# Edit > Load configuration, with the configuration named `typed`.
load_configuration() {
    answer_file_dialog "$1" "Load configuration" menu_keys alt+e l
}

# Search > Guess encoding, then Use on the first candidate: Enter is Use
# once the guess has ended and listed its candidates, and does nothing
# before.
guess_and_use() {
    local dialog deadline windows
    windows=$(program_windows)
    menu_keys alt+s g
    dialog=$(wait_window '^Guess encoding$' 30)
    deadline=$((SECONDS + 120))
    while ((SECONDS < deadline)); do
        program_windows | grep -qx "$dialog" || {
            wait_only "$windows" 30 "the Guess encoding dialog"
            return 0
        }
        program_alive "waiting for the guess"
        focus_window "$dialog"
        xdotool key Return
        sleep 0.4
    done
    fail "the Guess encoding dialog did not close with Use within two minutes"
}
