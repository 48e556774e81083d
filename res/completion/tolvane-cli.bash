# bash completion for tolvane-cli: its commands, their options and the global
# ones, the flash module names for --flash, the attached testers' serial
# numbers for --tester (from `tolvane-cli list`), folders for --folder and
# --directory, files for read-log and --file. Installed as bash-completion's
# completions/tolvane-cli, which it loads the first time tolvane-cli is
# completed.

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
    local global="--folder --yes --wait --tester --json --quiet --verbose --help --version -q -v -h -V"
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
            # The serial numbers of the attached testers, as list shows them.
            COMPREPLY=($(compgen -W "$("${words[0]}" list 2>/dev/null | awk '{print $1}')" -- "$cur"))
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
        update) own="--all --auto --bootloader --program --flash" ;;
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
