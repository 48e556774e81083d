# bash completion for tolvane-cli: its commands, their options and the global
# ones, the flash module names for --flash, the attached testers for --tester
# (their serial numbers, @PORT and hidraw nodes as sysfs names them: nothing
# is sent to a tester, and none is opened), folders for --folder and
# --directory, files for read-log and --file. Installed as bash-completion's
# completions/tolvane-cli, which it loads the first time tolvane-cli is
# completed.

# The selectors of every attached tester (USB 0xEB03:0x0360), one a line:
# the serial string of its USB descriptor, @PORT and /dev/hidrawN.
_tolvane_cli_testers()
{
    local node uevent device serial
    for node in /sys/class/hidraw/hidraw*; do
        uevent=$node/device/uevent
        grep -qix 'HID_ID=0003:0000EB03:00000360' "$uevent" 2>/dev/null || continue
        serial=$(sed -n 's/^HID_UNIQ=//p' "$uevent")
        [ -n "$serial" ] && printf '%s\n' "$serial"
        # The USB device above the node names the port ("1-2", "1-2.3").
        device=$(readlink -f "$node")
        while [ -n "$device" ] && [ "$device" != /sys ]; do
            if grep -qx 'DEVTYPE=usb_device' "$device/uevent" 2>/dev/null; then
                printf '@%s\n' "${device##*/}"
                break
            fi
            device=${device%/*}
        done
        printf '/dev/%s\n' "${node##*/}"
    done
}

_tolvane_cli()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local commands="list status update read-log report check history"
    local global="--folder --yes --wait --tester --require-signed --json --quiet --verbose --help --version -q -v -y -h -V"
    local flash="fls bmw bds fia blr mux opl mrs bmr umr ren prs frd"

    case $prev in
        --folder | --directory)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --file)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --flash)
            COMPREPLY=($(compgen -W "$flash" -- "$cur"))
            return
            ;;
        --tester)
            COMPREPLY=($(compgen -W "$(_tolvane_cli_testers)" -- "$cur"))
            return
            ;;
        --wait | --serial | --since)
            return  # a number or a date: nothing to offer
            ;;
    esac

    # The command named so far, skipping options and their values.
    local i command=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --folder | --wait | --tester | --flash | --serial | --since | --directory | --file) ((i++)) ;;
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    local own=
    case $command in
        list) own="--watch" ;;
        update) own="--all --watch --auto --bootloader --program --flash" ;;
        report) own="--open" ;;
        history) own="--serial --since --journal --directory --file" ;;
        read-log)
            if [[ $cur != -* ]]; then
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
                return
            fi
            ;;
    esac

    if [[ -z $command && $cur != -* ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$own $global" -- "$cur"))
    fi
}
complete -F _tolvane_cli tolvane-cli
