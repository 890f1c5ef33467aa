# bash completion for hourglen-cli                                -*- shell-script -*-

_hourglen_cli() {
    local cur prev words cword
    _init_completion -n =: || return

    local commands="status export pack insights projects convert-v1 start switch pause resume
        stop note backups restore-backup"
    local global="--data-dir --file --now --help"

    case $prev in
        --data-dir)
            _filedir -d
            return
            ;;
        --file)
            _filedir json
            return
            ;;
        --now)
            return
            ;;
        --period)
            COMPREPLY=($(compgen -W "week month last30 all" -- "$cur"))
            return
            ;;
    esac

    # The command is the first word that is neither an option nor an option's value.
    local i command="" options=()
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --data-dir | --file | --now) options+=("${words[i]}" "${words[i + 1]}"); ((i++)) ;;
            --*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$global" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    case $command in
        status | backups) COMPREPLY=($(compgen -W "--json" -- "$cur")) ;;
        export) [[ $i -eq $((cword - 1)) ]] && COMPREPLY=($(compgen -W "csv daily backup" -- "$cur")) ;;
        pack) COMPREPLY=($(compgen -W "--period --no-daily --no-notes" -- "$cur")) ;;
        insights) COMPREPLY=($(compgen -W "--period" -- "$cur")) ;;
        convert-v1) _filedir json ;;
        start | switch)
            # The names the ledger offers, one a line; spaces in them kept.
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(hourglen-cli "${options[@]}" projects 2>/dev/null)" -- "$cur"))
            compopt -o filenames 2>/dev/null
            ;;
        restore-backup)
            COMPREPLY=($(compgen -W "$(hourglen-cli "${options[@]}" backups --json 2>/dev/null |
                sed -n 's/^ *"id": "\(.*\)",$/\1/p')" -- "$cur"))
            ;;
    esac
} &&
    complete -F _hourglen_cli hourglen-cli

# ex: filetype=sh
